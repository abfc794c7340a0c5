// What the build makes of a panel form (a Qt Designer .ui file): the form in
// another language, from a Qt Linguist .ts file, and the header that names
// the form's controls for the program. Qt Core only: the build runs it on the
// host before anything else is compiled.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <set>
#include <tuple>

namespace panelforms {

// A text as Qt's translation tools know it: the form's class (the context),
// the English text and its disambiguating comment ("" for none).
struct TextKey {
    QString context;
    QString source;
    QString comment;
    bool operator<(const TextKey &o) const
    {
        return std::tie(context, source, comment) < std::tie(o.context, o.source, o.comment);
    }
};

// The messages of a .ts file. Vanished and obsolete messages are left out:
// they stay in the file for the translator, the form no longer has them.
struct Translations {
    std::map<TextKey, QString> finished;
    std::set<TextKey> unfinished;
};

// Reads a .ts file. False with *error set when it is not one.
bool ReadTranslations(const QByteArray &ts, Translations *out, QString *error);

// The form with the content of every translatable <string> (one without
// notr="true", not empty) replaced by its finished translation; every other
// byte of the form, object names and properties that are not texts included,
// is kept as it is. False with *error listing every text that has no
// finished translation (formName names the form in the list).
bool TranslateForm(const QByteArray &form, const QString &formName, const Translations &ts,
                   QByteArray *out, QString *error);

// A C++ header with one enum per panel of the form: each control (a widget or
// action that carries the integer property "ctrlId") named by its object
// name, with its ID as the value. False with *error set when a control's name
// is no C++ identifier, two controls share a name, or two controls of one
// panel share an ID.
bool ControlIdHeader(const QByteArray &form, const QString &formName, QByteArray *out,
                     QString *error);

} // namespace panelforms
