// The build's panel generator:
//   panelgen translate <form.ui> <texts.ts> <out.uir>   the form in the .ts file's language
//   panelgen ids <form> <out.h>                          the header naming the form's controls
// A failure names the form and the texts or controls at fault and writes nothing.
#include "tools/panel_forms.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

namespace {

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const QString &message)
{
    std::fprintf(stderr, "panelgen: %s\n", message.toLocal8Bit().constData());
    return 1;
}

bool ReadAll(const char *path, QByteArray *bytes, QString *error)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// QSaveFile writes to a temporary file and puts it in place of the target on commit(). If a step
// fails, an output from an earlier run stays as it was.
bool WriteAll(const char *path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

// Drops the directories, so forms/main.ui appears as main.ui and the generated header doesn't
// depend on where the build keeps its forms.
QString NameOf(const char *path) { return QFileInfo(QString::fromLocal8Bit(path)).fileName(); }

} // namespace

int main(int argc, char **argv)
{
    QString error;
    QByteArray form;
    QByteArray out;
    // argc counts the program name and the mode too: three paths make 5, two make 4.
    if (argc == 5 && std::strcmp(argv[1], "translate") == 0) {
        QByteArray ts;
        panelforms::Translations translations;
        if (!ReadAll(argv[2], &form, &error) || !ReadAll(argv[3], &ts, &error))
            return Fail(error);
        // The reader's messages don't know the file's name, so it is put in front here.
        if (!panelforms::ReadTranslations(ts, &translations, &error))
            return Fail(NameOf(argv[3]) + QStringLiteral(": ") + error);
        if (!panelforms::TranslateForm(form, NameOf(argv[2]), translations, &out, &error))
            return Fail(NameOf(argv[3]) + QStringLiteral(": ") + error);
    } else if (argc == 4 && std::strcmp(argv[1], "ids") == 0) {
        // No prefix in this mode: ReadAll's messages hold the path and ControlIdHeader's the
        // form's name.
        if (!ReadAll(argv[2], &form, &error))
            return Fail(error);
        if (!panelforms::ControlIdHeader(form, NameOf(argv[2]), &out, &error))
            return Fail(error);
    } else {
        return Fail(QStringLiteral("usage: panelgen translate <form.ui> <texts.ts> <out.uir>\n"
                                   "       panelgen ids <form> <out.h>"));
    }
    // The output is the last argument in both modes. It is opened only now, with the result
    // complete in memory, so an earlier failure doesn't touch it.
    return WriteAll(argv[argc - 1], out, &error) ? 0 : Fail(error);
}
