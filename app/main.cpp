// The program's entry: the device behind the HID DFU library and the
// language of Qt's own dialogs, then start-up, the event loop and the end, in
// the interface language this program was built for.
#include "app/vantrel.h"
#include "platform/engine.h"
#include "platform/hiddfu_backend.h"
#include "platform/hiddfu_emulator.h"

#include <cstdio>
#include <cstdlib>

#ifndef VANTREL_BUILD_LANGUAGE
#define VANTREL_BUILD_LANGUAGE 2
#endif

int main(int argc, char *argv[])
{
    // No driver for a real dongle exists on this platform: the upgrade talks
    // to the emulated one. The tests, which do not link this file, choose
    // their own.
    HidDfuSetBackend(&hiddfu_emulator::Dongle());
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
