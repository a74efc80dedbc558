/* The debugging plug-in interface: the header a plug-in author includes.
 *
 * A plug-in is a shared object named "qexdbg.so" in the debugger's own program folder, or
 * the file named by the start-up option -PLG<file>. It is loaded once at start-up with
 * dlopen (RTLD_NOW | RTLD_LOCAL) by absolute path, never through a search path or from the
 * working folder. It exports the four entry points below with C linkage; a library that
 * lacks any of them is refused and unloaded.
 *
 * The debugger calls the entry points and the services on its one thread. The services may
 * be called from the plug-in's own window-side code (its windows, timers, QexExit) while the
 * debugger waits for a command. While the debugger's engine runs a command, or while it
 * carries out a request of the plug-in, every service that touches the target, reads the
 * symbol store or posts a request answers QEX_STATUS_BUSY and changes nothing; service 9
 * says whether that is so. Inside QexNtcStsChg the services that only read (3, 5, 7, 8,
 * 13) are served, the target's memory and registers once it has stopped (the stop notice);
 * those that change the target, run it or post a request answer QEX_STATUS_BUSY there.
 *
 * A go (14) returns once the target runs or has stopped again: with the system-call service
 * on, the debugger waits for the stop inside its command, and the plug-in is told of it
 * through QexNtcStsChg.
 *
 * Every service returns 0 or a QEX_STATUS_... code. Arguments are 32-bit, 16-bit where the
 * type says so. A service that writes a text takes the size of the caller's buffer (bytes,
 * the terminating NUL included), writes at most that many bytes and always terminates a
 * text it writes (a text that does not fit is cut); QEX_NAME_SIZE and QEX_FILE_SIZE are
 * sizes that hold the names and file names of ordinary programs. Texts are bytes in the
 * debugger's own encoding (Shift-JIS, code page 932); ASCII names pass unchanged.
 */
#ifndef ZELMARO_PLUGIN_API_H
#define ZELMARO_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the services. */
#define QEX_STATUS_OK 0x0000u
#define QEX_STATUS_WRITE_FAILED 0x0200u     /* target memory could not be written */
#define QEX_STATUS_READ_FAILED 0x0201u      /* target memory could not be read */
#define QEX_STATUS_NO_REGISTER 0x0300u      /* no register of that number */
#define QEX_STATUS_REG_READ_FAILED 0x0301u  /* the register could not be read */
#define QEX_STATUS_REG_WRITE_FAILED 0x0302u /* the register could not be written */
#define QEX_STATUS_BUSY 0x0402u             /* the debugger is busy: try again later */
#define QEX_STATUS_NO_LINE 0x0500u          /* the address has no source line */
#define QEX_STATUS_NO_SYMBOL 0x0501u        /* no such symbol */
#define QEX_STATUS_NOT_SUPPORTED 0x1000u    /* the service is not supported */

/* Status changes told through QexNtcStsChg. */
#define QEX_NOTICE_TARGET_STARTED 4
#define QEX_NOTICE_PROGRAM_LOADING 80 /* a program-only load (a load word ending in P) starts */
#define QEX_NOTICE_TARGET_STOPPED 104

/* Register numbers of services 5 and 6. */
#define QEX_REG_GPR0 0 /* 0 to 31: the general registers */
#define QEX_REG_PC 32
#define QEX_REG_LO 33
#define QEX_REG_HI 34
#define QEX_REG_CP0 64 /* 64 to 95: CP0 register n - 64 (select 0) */

/* Buffer sizes for the texts the services write. */
#define QEX_NAME_SIZE 256  /* a symbol or function name, with its NUL */
#define QEX_FILE_SIZE 1024 /* a source file name, with its NUL */

/* Largest count of one memory transfer (services 3 and 4). */
#define QEX_MEMORY_MAX 0xFFFFu

#define QEX_SERVICE_COUNT 43

typedef uint32_t (*QexUnsupportedService)(void);

/* The services, in the order of their numbers. */
typedef struct QexServiceTable {
  uint32_t (*Reserved0)(void); /* 0: returns 0 */
  uint32_t (*Reserved1)(void); /* 1: returns 0 */
  /* 2: stores 1 in *flag. */
  uint32_t (*QueryFlag)(uint32_t a, uint32_t b, uint32_t* flag);
  /* 3: reads count bytes of target memory at address into buffer (which holds count
   * bytes); *count_out is count when all were read, else 0 and QEX_STATUS_READ_FAILED. */
  uint32_t (*ReadMemory)(uint32_t address, uint16_t count, uint16_t* count_out, uint8_t* buffer);
  /* 4: writes count bytes from buffer to target memory at address; *count_out as for 3;
   * QEX_STATUS_WRITE_FAILED when the target refused them. The data windows are refreshed. */
  uint32_t (*WriteMemory)(uint32_t address, uint16_t count, const uint8_t* buffer,
                          uint16_t* count_out);
  /* 5: reads register reg (QEX_REG_...); QEX_STATUS_BUSY while the target runs. */
  uint32_t (*ReadRegister)(uint32_t reg, uint32_t* value);
  /* 6: writes register reg. A general register, the PC, LO or HI goes into the debugger's
   * copy, which the target takes when it next starts; a CP0 register is written at once.
   * QEX_STATUS_BUSY while the target runs; R0 cannot be written. Writing the PC shows the
   * code at the new PC. */
  uint32_t (*WriteRegister)(uint32_t reg, uint32_t value);
  /* 7: the value of the global symbol name (NUL-terminated); QEX_STATUS_NO_SYMBOL when unknown. */
  uint32_t (*SymbolValue)(const char* name, uint32_t* value);
  /* 8: the global symbol at or below address: its name (into name, name_size bytes) and
   * the address's offset from it; QEX_STATUS_NO_SYMBOL when there is none. */
  uint32_t (*SymbolAt)(uint32_t address, char* name, uint32_t name_size, uint32_t* offset);
  /* 9: *busy := 1 while the debugger is busy (see above), else 0. */
  uint32_t (*IsBusy)(uint16_t* busy);
  /* 10: shows the source line that holds address in the Code window; QEX_STATUS_NO_LINE
   * when it has none. */
  uint32_t (*ShowSourceAt)(uint32_t address);
  /* 11: shows the disassembly at address in the Code window. */
  uint32_t (*ShowCodeAt)(uint32_t address);
  /* 12: shows target memory at address in the Memory window. */
  uint32_t (*ShowMemoryAt)(uint32_t address);
  /* 13: the source file (into file, file_size bytes) and line that begin exactly at
   * address, and the name of the function at or below it without one leading "_"
   * (into function, function_size bytes; empty when none); QEX_STATUS_NO_SYMBOL when no
   * line begins there. */
  uint32_t (*LineAt)(uint32_t address, char* file, uint32_t file_size, char* function,
                     uint32_t function_size, uint16_t* line);
  uint32_t (*Go)(void);    /* 14: starts the target (the go key); see above for when it returns */
  uint32_t (*Trace)(void); /* 15: steps one instruction (the trace key, at machine level) */
  /* 16: has the debugger tell the current status again through QexNtcStsChg
   * (QEX_NOTICE_TARGET_STARTED while the target runs, else QEX_NOTICE_TARGET_STOPPED). */
  uint32_t (*StatusReport)(void);
  QexUnsupportedService Unsupported17;            /* 17: QEX_STATUS_NOT_SUPPORTED */
  uint32_t (*QueryZero)(uint16_t* flag);          /* 18: stores 0 in *flag */
  uint32_t (*SetBreakpoint)(uint32_t address);    /* 19: a breakpoint at address (pass count 1) */
  uint32_t (*DeleteBreakpoint)(uint32_t address); /* 20: deletes the breakpoint at address */
  uint32_t (*Reserved21)(void);                   /* 21: returns 0 */
  QexUnsupportedService
      Unsupported[QEX_SERVICE_COUNT - 22]; /* 22 to 42: QEX_STATUS_NOT_SUPPORTED */
} QexServiceTable;

/* The entry points a plug-in exports. */
/* Called once after loading: window is the debugger's main window (a QWidget*, null
 * without windows), mode 0. A nonzero result unloads the plug-in. */
typedef int32_t (*QexInitFn)(void* window, int32_t mode, const QexServiceTable* services);
/* Called once before unloading, at the debugger's exit. */
typedef int32_t (*QexExitFn)(void);
/* Required but not called. */
typedef int32_t (*QexGetImpLvlFn)(void);
/* A status change (QEX_NOTICE_...). Called while the debugger's engine runs: only the
 * services that read are served here (see above). */
typedef int32_t (*QexNtcStsChgFn)(int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* ZELMARO_PLUGIN_API_H */
