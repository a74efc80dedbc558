#include "t.h"
	int x;
int	main(void)
{
abcde	f
		if (x)	/* a */
}
