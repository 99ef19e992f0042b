// The printing words of the library as primitives: ( args ... count format -- ).
#pragma once

extern "C" {

void _vy_printf(void);       // "printf": the console
void _vy_dos_printf(void);   // "dos_printf": the console in code page 866
void _vy_dbg_printf(void);   // "dbg_printf" and "deb_printf": the console and the user log
void _vy_log_printf(void);   // "log_printf": the user log
void _vy_sys_printf(void);   // "sys_printf": the system log

}  // extern "C"
