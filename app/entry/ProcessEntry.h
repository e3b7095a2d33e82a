#pragma once

namespace entry
{

// Sets the C library's character type to "C.UTF-8" and the streams' locale; failures are written to the error
// stream and the program goes on.
void configureProcessLocale();

// The program: crash dumps, locale, trace provider; without arguments the installations scheduled for this start,
// then the service when the service manager started the program, else the command line.
int runProcess(int argc, char** argv);

}  // namespace entry
