// What an assistive technology (a screen reader, an on-screen keyboard) gets
// of the panels' text controls: the single-line entries and the text boxes.
#pragma once

class QWidget;

// One rule for every text control: a read-only one reads as read only and
// cannot be edited through accessibility, while its text can still be read,
// selected and copied; an editable one keeps Qt's own interface. The control
// gets the interface its read-only setting calls for now and whenever that
// setting changes. Widgets that hold no text are left alone.
void UseTextControlInterface(QWidget *control);
