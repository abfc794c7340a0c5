// The file dialog: choosing an existing file whose path the program can keep
// in its code page 936 path buffer.
#include "platform/cp936.h"
#include "platform/engine.h"
#include "platform/testhooks.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <cstring>
#include <string>

// Asks the operator for one existing file and copies its path, in code page 936 bytes, into the
// caller's buffer. The arguments become strings first, then the dialog, or a handler set in its
// place, runs on the UI thread and leaves its answer in a shared local string. The buffer is
// written only after that answer passes the length check, so on any other outcome it keeps what it
// held. It must have room for MAX_PATHNAME_LEN bytes.
int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec,
                    const char *fileTypeList, const char *title, int /*buttonLabel*/,
                    int /*restrictDirectory*/, int /*restrictExtension*/, int /*allowCancel*/,
                    int /*allowMakeDirectory*/, char *pathBuffer)
{
    if (pathBuffer == nullptr)
        return VAL_NO_FILE_SELECTED;
    std::string dir = defaultDirectory != nullptr ? defaultDirectory : "";
    std::string fileSpec = defaultFileSpec != nullptr ? defaultFileSpec : "";
    std::string types = fileTypeList != nullptr ? fileTypeList : "";
    std::string t = title != nullptr ? title : "";
    std::string chosen;
    // Capturing by reference works because OnUi hands back fn's result, so the locals outlive the
    // call.
    const int rc = OnUi([&] {
        if (Handler())
            return Handler()(testhooks::Popup{testhooks::PopupKind::FileSelect, t, fileSpec},
                             &chosen);
        QString filter = Cp936ToQString(fileSpec);
        // Qt separates filters with two semicolons: "*.ini" and "*.txt" give "*.ini;;*.txt", while
        // two equal strings give a single entry.
        if (!types.empty() && types != fileSpec)
            filter += QStringLiteral(";;") + Cp936ToQString(types);
        const QString start = dir.empty() ? QDir::currentPath() : Cp936ToQString(dir);
        QFileDialog dialog(ActiveParent(), Cp936ToQString(t), start, filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return 0;
        const QString path = dialog.selectedFiles().constFirst();
        bool ok = false;
        chosen = Cp936FromQString(QDir::toNativeSeparators(path), &ok);
        // The limit counts encoded bytes plus the terminating zero, not characters: ten Chinese
        // characters need 21 bytes.
        if (!ok || chosen.size() + 1 > MAX_PATHNAME_LEN) {
            // Titled as the dialog the operator just closed.
            QMessageBox::warning(
                ActiveParent(), dialog.windowTitle(),
                Cp936ToQString(EngineLanguageText(
                    "未选用这个文件：它的路径太长，或含有本程序无法保存的字符。\n"
                    "请把文件移到路径较短的文件夹，或只用字母、数字和汉字给它改名，"
                    "然后重新选择。",
                    "This file was not chosen: its path is too long or holds "
                    "characters this program cannot keep.\nMove the file to a "
                    "folder with a shorter path, or rename it using only letters "
                    "and digits, then choose it again.",
                    "No se ha elegido este archivo: su ruta es demasiado larga o "
                    "contiene caracteres que este programa no puede guardar.\n"
                    "Mueva el archivo a una carpeta con una ruta más corta, o "
                    "cambie su nombre usando solo letras y números, y vuelva a "
                    "elegirlo.")) +
                    QStringLiteral("\n\n") + QDir::toNativeSeparators(path));
            // A refused file ends the call just as a cancel does; the dialog is not opened again.
            return 0;
        }
        return 1;
    });
    // The length is tested again because a handler's answer never went through the dialog's own
    // check.
    if (rc <= 0 || chosen.size() + 1 > MAX_PATHNAME_LEN)
        return VAL_NO_FILE_SELECTED;
    std::memcpy(pathBuffer, chosen.c_str(), chosen.size() + 1);
    return VAL_EXISTING_FILE_SELECTED;
}
