#ifndef HOST_SYSTEM_H
#define HOST_SYSTEM_H

// Hands a command to the platform's command interpreter and returns its
// status, as std::system does. WASI has no command interpreter of its own,
// so there the host that runs the program (a web page, or the test runner)
// supplies one, as the function "system" of its import module "env".
#ifdef __wasi__
extern "C" __attribute__((import_module("env"), import_name("system"))) int
hostSystemImport(const char* command);
inline int hostSystem(const char* command)
{
    return hostSystemImport(command);
}
#else
#include <cstdlib>
inline int hostSystem(const char* command)
{
    return std::system(command);
}
#endif

#endif
