#pragma once
// Panel API: message, confirmation, prompt and file dialogs, served by the
// installed front-end (frontend.h). Part of ui.h.
//
// Threading rule: the dialog functions may be called from any thread: the
// dialog runs on the main thread and a caller on another thread waits for
// the answer.
#include <string>
#include <vector>

namespace hlc::ui {

// FileSelectPopup results.
inline constexpr int VAL_NO_FILE_SELECTED = 0;
inline constexpr int VAL_EXISTING_FILE_SELECTED = 1;
inline constexpr int VAL_NEW_FILE_SELECTED = 2;

struct FileDialogRequest {
    std::string directory;    // start folder ("" = current)
    std::string defaultName;  // file name offered
    std::string filter;       // "*.csv" or "*.csv;*.txt"
    // Named types offered besides the filter, "csv files(*.csv);all files(*.*)";
    // the one whose pattern is the filter is chosen first.
    std::string typeList;
    std::string title;
    bool save = false;      // allow a new file name
    bool multiple = false;  // MultiFileSelectPopup
};

// Dialogs from any thread.
int MessagePopup(const std::string& title, const std::string& text);
int messagePopupDetail(const std::string& title, const std::string& text,
                       const std::string& detail);
int ConfirmPopup(const std::string& title, const std::string& text);
// Returns 1 and fills response (cut to maxLength characters when maxLength > 0)
// on OK, 0 on cancel.
int PromptPopup(const std::string& title, const std::string& text, std::string& response,
                int maxLength);
int FileSelectPopup(const FileDialogRequest& request, std::string& path);
int MultiFileSelectPopup(const FileDialogRequest& request, std::vector<std::string>& paths);

}  // namespace hlc::ui
