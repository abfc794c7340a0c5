// The program's entry: start-up, the event loop and the end, in the
// interface language this program was built for.
#include "app/vantrel.h"
#include "platform/engine.h"

#include <cstdio>
#include <cstdlib>

#ifndef VANTREL_BUILD_LANGUAGE
#define VANTREL_BUILD_LANGUAGE 2
#endif

int main(int argc, char *argv[])
{
    // The platform's start-up side: Qt's dialogs speak the build's language
    // from the moment the engine comes up.
    SetInterfaceLanguage(VANTREL_BUILD_LANGUAGE);
    const int rc = VantrelMain(VANTREL_BUILD_LANGUAGE, argc, argv);
    // A job still running when the operator quits is not waited for: the
    // process ends here, with the exit code of the start-up, and the job's
    // thread ends with it.
    std::fflush(nullptr);
    std::_Exit(rc);
}
