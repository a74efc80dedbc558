/* The debugger's system calls for programs on the simulated board (syscall.S). */
#ifndef BOARD_H
#define BOARD_H

int sys_call(int function, unsigned argument);

enum {
  SYS_PUTCHAR = 0, /* the character */
  SYS_GETCHAR = 1, /* the pending character, 0 when none */
  SYS_PUTS = 2,    /* a NUL-terminated string */
  SYS_CREATE = 3,  /* block: name, mode */
  SYS_OPEN = 4,    /* block: name, flags, mode */
  SYS_CLOSE = 5,   /* block: handle (-1 all) */
  SYS_READ = 6,    /* block: handle, buffer, count */
  SYS_WRITE = 7,   /* block: handle, buffer, count */
  SYS_SEEK = 8,    /* block: handle, distance, origin */
};

static inline void board_puts(const char* text) { sys_call(SYS_PUTS, (unsigned)text); }

/* A new file holding the bytes; 0 when it was written whole. */
static inline int board_write_file(const char* name, const void* data, unsigned size) {
  unsigned block[3] = {(unsigned)name, 0644, 0};
  int handle = sys_call(SYS_CREATE, (unsigned)block);
  if (handle < 0) return -1;
  block[0] = (unsigned)handle;
  block[1] = (unsigned)data;
  block[2] = size;
  int written = sys_call(SYS_WRITE, (unsigned)block);
  block[0] = (unsigned)handle;
  sys_call(SYS_CLOSE, (unsigned)block);
  return written == (int)size ? 0 : -1;
}

#endif
