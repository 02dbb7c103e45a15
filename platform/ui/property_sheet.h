#pragma once
// Property sheets: a dialog of tabbed pages. A page's controls are built the
// first time it is shown; leaving a page validates it; OK validates the
// active page and then every page that was created, and copies back only
// those (a page never shown keeps its members untouched).
#include <QDialog>
#include <string>
#include <vector>

#include "platform/ui/control_host.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/messages.h"

class QTabWidget;
class QPushButton;

namespace plat::ui {

class PropertySheet;

class PropertyPage : public QWidget, public ControlHost, public MessageTarget {
    Q_OBJECT
public:
    explicit PropertyPage(const DialogTemplate& t);
    ~PropertyPage() override;

    bool IsCreated() const { return ControlsBuilt(); }
    // The tab caption: the template's, unless the page was given its own
    // before it was added (one template serving several tabs).
    std::string Title() const { return title_.empty() ? template_.caption : title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    int TemplateId() const { return template_.id; }
    const DialogTemplate& Template() const { return template_; }
    PropertySheet* Sheet() const { return sheet_; }
    void SetModified(bool modified = true);
    bool IsModified() const { return modified_; }

    // Page becomes active; the first time, builds and initialises the controls.
    virtual bool OnSetActive();
    // Page is left or OK pressed: saves and validates; false keeps it active.
    virtual bool OnKillActive();
    virtual void OnOK() {}
    virtual void OnCancel() {}
    virtual bool OnApply();

protected:
    virtual bool OnInitDialog();

private:
    friend class PropertySheet;
    bool ensureCreated();
    const DialogTemplate& template_;
    std::string title_;
    PropertySheet* sheet_ = nullptr;
    bool modified_ = false;
};

class PropertySheet : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    explicit PropertySheet(const std::string& caption, QWidget* parent = nullptr, int startPage = 0);
    ~PropertySheet() override;

    // Pages are not owned (usually members of the sheet's subclass).
    void AddPage(PropertyPage* page);
    int GetPageCount() const { return int(pages_.size()); }
    PropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return active_; }
    PropertyPage* GetActivePage() const { return GetPage(active_); }
    // Validates the current page first; false when it refuses to be left.
    bool SetActivePage(int index);
    bool SetActivePage(PropertyPage* page);
    void SetWindowText(const std::string& text);
    void SetApplyButtonVisible(bool visible);
    // Apply is enabled while any page is modified (PropertyPage::SetModified).
    bool IsApplyEnabled() const;

    int DoModal();
    void EndDialog(int result);
    // Acts as if the button were pressed: IDOK, IDCANCEL, or kApplyButton.
    static constexpr int kApplyButton = 0x3021;
    bool PressButton(int id);

protected:
    virtual bool OnInitDialog() { return true; }
    // Apply pressed, after the page on screen was validated: by default each
    // created page's OnApply(). A sheet overrides it to apply in its own way
    // (false keeps the pages modified).
    virtual bool OnApply();
    void reject() override;
    void accept() override;

private:
    friend class PropertyPage;
    void detachPage(PropertyPage* page);
    void updateApplyButton();
    bool okPressed();
    void cancelPressed();
    bool applyPressed();
    void onTabBarClicked(int index);

    std::vector<PropertyPage*> pages_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    int active_ = -1;
    int startPage_ = 0;
    bool switching_ = false;
};

}  // namespace plat::ui
