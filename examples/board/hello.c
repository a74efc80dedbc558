/* A first program for the simulated board: greets on the debugger's console, adds up a
   table and writes the sum into the file sum.txt beside the debugger. */
#include "board.h"

static const int table[] = {3, 1, 4, 1, 5, 9, 2, 6};
static char text[16];
int sum;

static int add_all(const int* values, int count) {
  int total = 0;
  for (int i = 0; i < count; ++i)
    total += values[i];
  return total;
}

/* The number in decimal with a line end; its length. */
static unsigned format_number(char* out, int value) {
  char digits[12];
  unsigned n = 0, length = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0)
    out[length++] = digits[--n];
  out[length++] = '\n';
  return length;
}

int main(void) {
  board_puts("hello from the board\r");
  sum = add_all(table, sizeof table / sizeof table[0]);
  unsigned length = format_number(text, sum);
  return board_write_file("sum.txt", text, length);
}
