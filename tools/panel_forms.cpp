/*
 * Turns a form's XML into a translated copy of the form or into a C++ header of control IDs.
 * Translation takes two steps: the .ts file becomes a map keyed by context, source and comment,
 * then each text of the form is looked up there and the result is spliced into the form's own
 * characters. The header job keeps a stack of open elements to tell which panel and control a
 * number belongs to, then sorts and checks what it collected. Both jobs gather faulty texts or
 * controls into one list and fill the output only when that list is empty.
 */
#include "tools/panel_forms.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <utility>
#include <vector>

namespace panelforms {

namespace {

// The .ui reader of Qt's lupdate reads texts with Windows line ends as if
// they had Unix ones; the keys must match the ones it wrote.
QString AsExtracted(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Text as Qt Designer writes it into a form: the same escapes.
QString Escaped(const QString &text)
{
    QString escaped;
    // With no document or element started, the writer puts out the escaped characters alone: R&D
    // becomes R&amp;D.
    QXmlStreamWriter writer(&escaped);
    writer.writeCharacters(text);
    return escaped;
}

QString ReadError(const QXmlStreamReader &reader, const QString &fileName)
{
    return QStringLiteral("%1:%2: %3")
        .arg(fileName)
        .arg(reader.lineNumber())
        .arg(reader.errorString());
}

// One <message> of a .ts file; the reader stands on its start.
void ReadMessage(QXmlStreamReader &reader, const QString &context, Translations *out)
{
    // A message without a <comment> keeps a null comment, which compares equal to the empty one
    // that TranslateForm gets from a <string> without that attribute.
    TextKey key{context, QString(), QString()};
    QString translation;
    QString type;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"source") {
            key.source = reader.readElementText();
        } else if (reader.name() == u"comment") {
            key.comment = reader.readElementText();
        } else if (reader.name() == u"translation") {
            type = reader.attributes().value(QStringLiteral("type")).toString();
            // A translation may hold child elements, such as plural forms; their text is taken in,
            // where the default mode would raise a reader error.
            translation = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else {
            reader.skipCurrentElement();
        }
    }
    // Judged only after the loop, so the whole <message> is consumed and the caller's reader goes
    // on behind it.
    if (type == u"vanished" || type == u"obsolete")
        return;
    // A message marked unfinished counts as such even if it has a text, and an empty translation
    // counts as unfinished whatever its type.
    if (type == u"unfinished" || translation.isEmpty())
        out->unfinished.insert(key);
    else
        out->finished[key] = translation;
}

} // namespace

bool ReadTranslations(const QByteArray &ts, Translations *out, QString *error)
{
    *out = Translations();
    QXmlStreamReader reader(ts);
    if (!reader.readNextStartElement() || reader.name() != u"TS") {
        *error = reader.hasError() ? ReadError(reader, QStringLiteral("translations"))
                                   : QStringLiteral("not a Qt Linguist translation file");
        return false;
    }
    QString context;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        // The context lasts from its <name> to the next <context>, over all messages between.
        // ReadMessage consumes its element whole, so what lies inside a message is not seen here.
        if (reader.name() == u"context")
            context.clear();
        else if (reader.name() == u"name")
            context = reader.readElementText();
        else if (reader.name() == u"message")
            ReadMessage(reader, context, out);
    }
    // The loop also ends on malformed XML, since atEnd() is true after an error; only this check
    // tells the two apart. *out may already hold messages by then.
    if (reader.hasError()) {
        *error = ReadError(reader, QStringLiteral("translations"));
        return false;
    }
    return true;
}

bool TranslateForm(const QByteArray &form, const QString &formName, const Translations &ts,
                   QByteArray *out, QString *error)
{
    // The reader counts its offsets in the characters of the text it reads,
    // so the form is decoded first and the copy is made from that text.
    const QString text = QString::fromUtf8(form);
    QXmlStreamReader reader(text);
    QString context;
    QString translated;
    // Everything in the form before this offset is either in the translated text already or
    // replaced there.
    qsizetype copied = 0;
    QStringList missing;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        // As lupdate does: the form's first <class> is the context of all its
        // texts.
        if (reader.name() == u"class" && context.isEmpty()) {
            context = reader.readElementText();
            continue;
        }
        if (reader.name() != u"string")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        const bool translatable = attributes.value(QStringLiteral("notr")) != u"true";
        const QString comment = attributes.value(QStringLiteral("comment")).toString();
        // Line, comment and start must be taken before readElementText(), which moves the reader
        // on to the end tag.
        const qint64 line = reader.lineNumber();
        const qsizetype start = reader.characterOffset();
        const QString source = reader.readElementText();
        // After an error the reader's offset marks no end tag, so the loop stops here and the
        // check below it reports the error.
        if (reader.hasError())
            break;
        if (!translatable || source.isEmpty())
            continue;
        // The reader now stands just behind the end tag, so the nearest "</" before that is where
        // the content ends. With <string>Hi</string> at offset 0, start is 8, the search goes back
        // from 18 and end is 10.
        const qsizetype end = text.lastIndexOf(QStringLiteral("</"), reader.characterOffset() - 1);
        // Ensures that the offsets really enclose the element's content; if they don't fit the
        // text, the job fails rather than cut the form in the wrong place.
        if (start < 1 || text.at(start - 1) != u'>' || end < start) {
            *error = QStringLiteral("%1:%2: cannot place the text").arg(formName).arg(line);
            return false;
        }
        const auto found = ts.finished.find(TextKey{context, AsExtracted(source), comment});
        // An unfinished message ends up here just like one that the .ts file lacks. The loop goes
        // on so that a single run lists all such texts.
        if (found == ts.finished.end()) {
            QString what = QStringLiteral("%1:%2: \"%3\"").arg(formName).arg(line).arg(source);
            if (!comment.isEmpty())
                what += QStringLiteral(" (comment \"%1\")").arg(comment);
            missing << what;
            continue;
        }
        // Copies the form unchanged up to the content, then adds the translation. The copy resumes
        // at the end tag, which the next piece brings along.
        translated += QStringView(text).mid(copied, start - copied);
        translated += Escaped(found->second);
        copied = end;
    }
    if (reader.hasError()) {
        *error = ReadError(reader, formName);
        return false;
    }
    if (!missing.isEmpty()) {
        *error = QStringLiteral("texts with no finished translation:\n  ") +
                 missing.join(QStringLiteral("\n  "));
        return false;
    }
    // The rest after the last replaced text; with none replaced, copied is still 0 and this is the
    // whole form.
    translated += QStringView(text).mid(copied);
    *out = translated.toUtf8();
    return true;
}

namespace {

struct Control {
    QString name;
    int id;
};

struct Panel {
    QString name;
    // Stays -1 when the form gives no readable number, and ControlIdHeader then leaves the panel
    // out.
    int number = -1;
    std::vector<Control> controls;
};

// One open element. The stack of these is the path from the root down to where the reader stands.
struct Frame {
    QString element;
    QString name;
    int panel; // index into the panels, -1 outside them
};

bool IsIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

// Panels are the children of the form's holder widget: <ui>, the holder, the
// panel.
enum { kPanelDepth = 2 };

// The value of a <number> in a <property>; the last frame is the <number>.
void TakeNumber(const std::vector<Frame> &stack, const QString &value, std::vector<Panel> *panels,
                QStringList *problems, qint64 line, const QString &formName)
{
    const std::size_t n = stack.size();
    // Four frames are the least that make the indexes below valid. A control directly in a panel
    // gives six: <ui>, holder, panel, control, <property>, <number>; so n is 6 and the owner is at
    // 3.
    if (n < kPanelDepth + 2 || stack[n - 2].element != u"property")
        return;
    const QString &property = stack[n - 2].name;
    const std::size_t ownerDepth = n - 3;
    const Frame &owner = stack[ownerDepth];
    if (owner.panel < 0 || (owner.element != u"widget" && owner.element != u"action"))
        return;
    Panel &panel = (*panels)[static_cast<std::size_t>(owner.panel)];
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (ownerDepth == kPanelDepth) {
        if (property == u"panel" && ok)
            panel.number = number;
        return; // a panel window's own ID addresses nothing
    }
    if (property != u"ctrlId")
        return;
    // Zero is a valid ID. A bad one is noted and the control dropped, so the remaining ones still
    // get checked.
    if (!ok || number < 0) {
        *problems << QStringLiteral("%1:%2: %3 has no valid control ID")
                         .arg(formName)
                         .arg(line)
                         .arg(owner.name);
        return;
    }
    panel.controls.push_back(Control{owner.name, number});
}

} // namespace

bool ControlIdHeader(const QByteArray &form, const QString &formName, QByteArray *out,
                     QString *error)
{
    // This job needs no offsets into the text, so the reader gets the bytes and decodes them
    // itself.
    QXmlStreamReader reader(form);
    std::vector<Frame> stack;
    std::vector<Panel> panels;
    QStringList problems;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            // The reader reports an end tag without its start as an error, not as an end element,
            // so the stack is never empty here.
            stack.pop_back();
        } else if (reader.isStartElement()) {
            Frame frame{reader.name().toString(),
                        reader.attributes().value(QStringLiteral("name")).toString(),
                        stack.empty() ? -1 : stack.back().panel};
            // With two frames open, the new element will sit at index 2, the panel depth. Whatever
            // opens inside it inherits its panel index from the parent frame.
            if (stack.size() == kPanelDepth && frame.element == u"widget" &&
                stack[1].element == u"widget") {
                panels.push_back(Panel{frame.name, -1, {}});
                frame.panel = static_cast<int>(panels.size()) - 1;
            }
            stack.push_back(frame);
        } else if (reader.isCharacters() && !stack.empty() && stack.back().element == u"number") {
            TakeNumber(stack, reader.text().toString(), &panels, &problems, reader.lineNumber(),
                       formName);
        }
    }
    if (reader.hasError()) {
        *error = ReadError(reader, formName);
        return false;
    }

    QString header =
        QStringLiteral("// Made by the build from %1: change the form, not this file.\n"
                       "// Each panel's controls, named as in the form, with their IDs.\n"
                       "#pragma once\n")
            .arg(formName);
    // Shared by all panels, because unnamed enums put their names into the same scope. IDs, in
    // contrast, need to differ only within one panel.
    std::set<QString> names;
    for (Panel &panel : panels) {
        if (panel.number < 0 || panel.controls.empty())
            continue;
        // Sorting also puts equal IDs side by side, so the check below needs only the previous
        // control: 7, 3, 7 becomes 3, 7, 7 and the last pair is reported.
        std::sort(panel.controls.begin(), panel.controls.end(),
                  [](const Control &a, const Control &b) { return a.id < b.id; });
        header += QStringLiteral("\n// Panel %1 (%2).\nenum {\n").arg(panel.number).arg(panel.name);
        for (std::size_t i = 0; i < panel.controls.size(); ++i) {
            const Control &c = panel.controls[i];
            if (!IsIdentifier(c.name))
                problems << QStringLiteral("%1: control %2 of panel %3 is named \"%4\", which is "
                                           "no C++ name")
                                .arg(formName)
                                .arg(c.id)
                                .arg(panel.name, c.name);
            if (!names.insert(c.name).second)
                problems << QStringLiteral("%1: two controls are named %2").arg(formName, c.name);
            if (i > 0 && panel.controls[i - 1].id == c.id)
                problems << QStringLiteral("%1: %2 and %3 of panel %4 share the ID %5")
                                .arg(formName, panel.controls[i - 1].name, c.name, panel.name)
                                .arg(c.id);
            header += QStringLiteral("    %1 = %2,\n").arg(c.name).arg(c.id);
        }
        header += QStringLiteral("};\n");
    }
    // Holds bad IDs from the reading pass as well as the clashes found above; any one of them
    // discards the header.
    if (!problems.isEmpty()) {
        *error = problems.join(u'\n');
        return false;
    }
    *out = header.toUtf8();
    return true;
}

} // namespace panelforms
