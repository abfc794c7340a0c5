// Panels, controls, pop-ups and the event loop.
//
// Panels are loaded from panel files (Qt Designer XML) found by bare file name
// in the project directory. Controls are addressed by panel handle and integer
// control ID. Every text crossing this interface is code page 936 bytes; the
// widgets themselves hold Unicode.
//
// Control and panel operations may be called from any thread: from a thread
// other than the user-interface thread they are carried out on that thread and
// the caller waits for the result. Once the event loop has ended for good they
// return UIE_LOOP_ENDED at once instead of waiting.
#pragma once

#include <cstddef>

// Events handed to control callbacks.
enum {
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
};

// Control and panel attributes.
enum {
    ATTR_DIMMED = 500,
    ATTR_VISIBLE = 530,
    ATTR_TITLE = 573,
};

// Negative results of the panel and control operations.
enum {
    UIE_FILE_NOT_FOUND = -1,   // panel file missing or unreadable
    UIE_BAD_FILE = -2,         // not a panel file
    UIE_NO_SUCH_PANEL = -3,    // the file holds no panel with that number
    UIE_UNKNOWN_CALLBACK = -4, // the file binds a callback nobody registered
    UIE_BAD_PANEL = -5,        // handle does not name a loaded panel
    UIE_BAD_CONTROL = -6,      // no control with that ID on the panel
    UIE_TYPE_MISMATCH = -7,    // value of the wrong kind for the control
    UIE_BAD_ATTRIBUTE = -8,
    UIE_LOOP_ENDED = -9,      // the event loop has ended; nothing was done
    UIE_NO_APPLICATION = -10, // the run-time engine was never initialised
};

// Control callback: panel, control, event, callback data, event data 1 and 2.
typedef int (*CtrlCallbackPtr)(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);
// Menu-item callback: menu bar, menu item, callback data, panel.
typedef void (*MenuCallbackPtr)(int menuBar, int menuItem, void *callbackData, int panel);

// Callbacks are bound to controls by the names the panel files give them.
// Each translation unit that holds callbacks registers them by name.
void RegisterCtrlCallback(const char *name, CtrlCallbackPtr fn);
void RegisterMenuCallback(const char *name, MenuCallbackPtr fn);

#define VANTREL_CTRL_CALLBACK(fn)                                                                  \
    static const bool fn##_registered_ = (RegisterCtrlCallback(#fn, fn), true)
#define VANTREL_MENU_CALLBACK(fn)                                                                  \
    static const bool fn##_registered_ = (RegisterMenuCallback(#fn, fn), true)

int LoadPanel(int parentPanel, const char *fileName, int panelNumber);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int SetActivePanel(int panel);
int SetActiveCtrl(int panel, int control);

int RunUserInterface(void);
int QuitUserInterface(int returnCode);

// Replaces a control's value; on a text box the text is added at the end.
int SetCtrlVal(int panel, int control, const char *text);
int SetCtrlVal(int panel, int control, int value);
// Copies a control's value. A text box or an entry gives what it shows: the
// bytes the program put there wherever nobody changed them, and the
// operator's edits in code page 936. Text reads never write more than
// bufferSize bytes, terminator included; a longer text is cut at a character
// boundary. A single-line entry never holds a line break: typed, pasted or
// set, carriage returns and line feeds are left out.
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlValText(int panel, int control, char *buffer, std::size_t bufferSize);
template <std::size_t N> inline int GetCtrlVal(int panel, int control, char (&buffer)[N])
{
    return GetCtrlValText(panel, control, buffer, N);
}
// Replaces a text box's contents; "" empties it.
int ResetTextBox(int panel, int control, const char *text);

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int GetCtrlAttribute(int panel, int control, int attribute, int *value);
int SetPanelAttribute(int panel, int attribute, const char *text);
int GetPanelAttributeText(int panel, int attribute, char *buffer, std::size_t bufferSize);

// Modal pop-ups; they always run on the user-interface thread.
int MessagePopup(const char *title, const char *message);
// 1 for yes, 0 for no.
int ConfirmPopup(const char *title, const char *question);

enum { VAL_OK_BUTTON = 0, VAL_SELECT_BUTTON = 2 };
enum { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1 };
// Longest path the file dialog hands back, terminator included.
enum { MAX_PATHNAME_LEN = 4096 };
// Writes the chosen file's full path into pathBuffer (MAX_PATHNAME_LEN bytes)
// and returns VAL_EXISTING_FILE_SELECTED, or returns VAL_NO_FILE_SELECTED and
// leaves the buffer alone.
int FileSelectPopup(const char *defaultDirectory, const char *defaultFileSpec,
                    const char *fileTypeList, const char *title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char *pathBuffer);
