#pragma once
// "Open Data File(Combine)": several Scan or Trend data files of one sensor,
// recipe and channel set become one document, the records in the order of
// the files' start times, elapsed times running on across the files, with
// the lot and date lists the view's search uses. The first file becomes the
// combined document in its own window; each further file is opened, checked,
// merged into it and closed. Any refusal closes everything it opened.
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CVarnixMVXDoc;

namespace mf {

// Documents in windows, as the combine uses them.
class CombineHost {
public:
    virtual ~CombineHost() = default;
    // Reads `path` into a new document shown in a window of its own; null
    // when it cannot be read (the reader has told the operator why).
    virtual CVarnixMVXDoc* OpenDocument(const std::string& path) = 0;
    // Closes a document and its window.
    virtual void CloseDocument(CVarnixMVXDoc* doc) = 0;
    virtual void Activate(CVarnixMVXDoc* doc) {}
    // Shows the view's "Search" button of the combined document.
    virtual void ShowSearchButton(CVarnixMVXDoc* doc) {}
    virtual void DispatchOneMessage() {}
    // The combined document is complete: its views redraw.
    virtual void Combined(CVarnixMVXDoc* doc) {}
};

enum class CombineResult { Combined, OpenFailed, Refused };

// Combines the files in the given order (the first is the target). Refusals
// show their box with the caption "Caution!" and leave no window.
CombineResult CombineDataFiles(const std::vector<std::string>& paths, CombineHost& host);

// Seconds from `from` to `to` (time stamps) taken as local calendar dates
// and clock times; negative when `to` is earlier.
double LocalGapSeconds(std::int64_t from, std::int64_t to);

// Fills the document's lot and date lists from its records (runs of equal
// lot text and of equal local date "%Y/%m/%d"; empty lot texts belong to none).
void BuildLotAndDateLists(CVarnixMVXDoc& doc);

}  // namespace mf

// "Setting File Combine" (template 398): the files to combine, in list order.
class CDlgSetCombineFile : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgSetCombineFile(QWidget* parent = nullptr);
    std::vector<std::string> m_Paths;  // filled on OK

    void OnSelectFile();
    void OnAllDelete();
    void OnOK() override;

protected:
    bool OnInitDialog() override;
};
