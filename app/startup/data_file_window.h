#pragma once
// A data file opened from the command line, the Open command or a hand-over
// from a second start: a child window of the main frame that owns the
// document and shows its graphs (Scan, Trend, He leak) or, for the other
// modes, a short read-only summary of it.
#include <QWidget>
#include <memory>
#include <string>

class CVarnixMVXDoc;
class QMdiArea;
class QMdiSubWindow;

namespace startup {

class DataFileWindow final : public QWidget {
    Q_OBJECT
public:
    explicit DataFileWindow(std::unique_ptr<CVarnixMVXDoc> doc, QWidget* parent = nullptr);
    ~DataFileWindow() override;

    CVarnixMVXDoc& Document() const { return *doc_; }
    // Shows the document's summary again (after its records changed).
    void Refresh();

    // Adds a window for `doc` to `area` and shows it; the window (and with
    // it the document) is deleted when it is closed.
    static QMdiSubWindow* Open(QMdiArea& area, std::unique_ptr<CVarnixMVXDoc> doc);

    // "Sensor <n> <file title>": the caption of a document read from a file.
    static std::string CaptionOf(const CVarnixMVXDoc& doc);
    // The lines of the summary: sensor, mode, records, start time.
    static std::string SummaryOf(const CVarnixMVXDoc& doc);

private:
    std::unique_ptr<CVarnixMVXDoc> doc_;
    QWidget* content_ = nullptr;
};

}  // namespace startup
