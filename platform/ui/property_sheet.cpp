/*
 * Runs a modal dialog of tabbed pages whose controls are built late. Adding a page makes just a
 * sized placeholder tab; activating it, by code or by a tab click, validates the page being left,
 * moves the new page into its placeholder and lets it build itself. OK, Cancel and Apply then act
 * on the pages built so far. Sheet and pages hold raw pointers to each other, and whichever is
 * destroyed first clears the other's.
 */
#include "platform/ui/property_sheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "platform/core/stop_signals.h"
#include "platform/ui/font_map.h"
#include "platform/ui/prompts.h"

namespace plat::ui {

// ---------------------------------------------------------------------------
// PropertyPage

PropertyPage::PropertyPage(const DialogTemplate& t) : QWidget(nullptr), template_(t) {}

PropertyPage::~PropertyPage() {
    // Pages are often destroyed before their sheet (reverse order of construction).
    if (sheet_)
        sheet_->detachPage(this);
}

void PropertyPage::SetModified(bool modified) {
    modified_ = modified;
    if (sheet_)
        sheet_->updateApplyButton();
}

bool PropertyPage::ensureCreated() {
    if (IsCreated())
        return true;
    if (!BuildControls(template_, this))
        return false;
    setMinimumSize(size());
    OnInitDialog();
    return true;
}

bool PropertyPage::OnInitDialog() {
    UpdateData(false);
    return true;
}

bool PropertyPage::OnSetActive() { return ensureCreated(); }

bool PropertyPage::OnKillActive() { return UpdateData(true); }

bool PropertyPage::OnApply() {
    OnOK();
    SetModified(false);
    return true;
}

// ---------------------------------------------------------------------------
// PropertySheet

PropertySheet::PropertySheet(const std::string& caption, QWidget* parent, int startPage)
    : QDialog(parent), startPage_(startPage) {
    setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    applyButton_ = new QPushButton(QStringLiteral("&Apply"), this);
    applyButton_->setEnabled(false);  // until a page reports a change
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(applyButton_);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { okPressed(); });
    connect(cancel, &QPushButton::clicked, this, [this] { cancelPressed(); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { applyPressed(); });
    // A tab click asks the current page first; the page may refuse to be left.
    tabs_->tabBar()->installEventFilter(this);
    // The signal comes after the tab widget has switched, and for switches made in code too. So a
    // refused change has to be put back, and switching_ marks the changes to ignore.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { onTabBarClicked(index); });
}

PropertySheet::~PropertySheet() {
    // Pages are not owned: take them out before the tab widget deletes its children.
    for (PropertyPage* p : pages_) {
        if (!p)
            continue;
        // Stops the page's own destructor, which may run later, from calling into a sheet that is
        // gone.
        p->sheet_ = nullptr;
        if (p->parent()) {
            p->hide();
            p->setParent(nullptr);
        }
    }
}

// Empties the slot instead of erasing it, because an index into pages_ is also the tab index. With
// three pages, losing page 1 leaves page 2 at index 2; a loop that uses the pages must therefore
// skip nulls.
void PropertySheet::detachPage(PropertyPage* page) {
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == page)
            pages_[i] = nullptr;
}

void PropertySheet::AddPage(PropertyPage* page) {
    if (!page)
        return;
    page->sheet_ = this;
    pages_.push_back(page);
    // The tab holds a placeholder until the page is first shown, as large as
    // the page will be: the sheet is sized to its largest page from the start.
    switching_ = true;
    auto* holder = new QWidget();
    new QVBoxLayout(holder);
    holder->layout()->setContentsMargins(0, 0, 0, 0);
    const DialogTemplate& t = page->Template();
    // By the usual dialog unit rule, x * base / 4 and y * base / 8, a base of 4 by 8 leaves pixel
    // measures unchanged: a cx of 200 stays 200.
    const Size base = (t.style & ds::PixelUnits) ? Size{4, 8} : DialogBaseUnits(MakeFont(t.fontFace, t.fontPoint));
    holder->setMinimumSize(DluToPixelX(t.cx, base), DluToPixelY(t.cy, base));
    // The first tab added becomes current at once and emits currentChanged; switching_ keeps that
    // from activating the page here, before DoModal chooses the start page.
    tabs_->addTab(holder, QString::fromStdString(page->Title()));
    switching_ = false;
}

PropertyPage* PropertySheet::GetPage(int index) const {
    return index >= 0 && index < int(pages_.size()) ? pages_[index] : nullptr;
}

void PropertySheet::SetWindowText(const std::string& text) { setWindowTitle(QString::fromStdString(text)); }

void PropertySheet::SetApplyButtonVisible(bool visible) { applyButton_->setVisible(visible); }

bool PropertySheet::IsApplyEnabled() const { return applyButton_->isEnabled(); }

void PropertySheet::updateApplyButton() {
    bool any = false;
    for (PropertyPage* p : pages_)
        any = any || (p && p->IsModified());
    applyButton_->setEnabled(any);
}

bool PropertySheet::SetActivePage(PropertyPage* page) {
    for (int i = 0; i < int(pages_.size()); ++i)
        if (pages_[i] == page)
            return SetActivePage(i);
    return false;
}

bool PropertySheet::SetActivePage(int index) {
    PropertyPage* next = GetPage(index);
    if (!next)
        return false;
    if (index == active_)
        return true;
    // A page that refuses to be left stays active: active_ is untouched and the tab, which a click
    // has already moved, goes back to it.
    if (PropertyPage* cur = GetActivePage(); cur && cur->IsCreated() && !cur->OnKillActive()) {
        switching_ = true;
        tabs_->setCurrentIndex(active_);
        switching_ = false;
        return false;
    }
    // First display: move the page into its tab and build it.
    QWidget* holder = tabs_->widget(index);
    if (next->parentWidget() != holder) {
        next->setParent(holder);
        holder->layout()->addWidget(next);
    }
    if (!next->OnSetActive()) {
        switching_ = true;
        tabs_->setCurrentIndex(active_);
        switching_ = false;
        return false;
    }
    next->show();
    // A page larger than its placeholder (built with another font) grows the sheet.
    if (isVisible() && (width() < sizeHint().width() || height() < sizeHint().height()))
        resize(std::max(width(), sizeHint().width()), std::max(height(), sizeHint().height()));
    active_ = index;
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
    return true;
}

void PropertySheet::onTabBarClicked(int index) {
    if (switching_ || index == active_)
        return;
    SetActivePage(index);
}

int PropertySheet::DoModal() {
    if (pages_.empty())
        return IDCANCEL;
    setWindowModality(Qt::ApplicationModal);
    // Out of range falls back to the first page: with three pages, 2 opens the last, while 3 or -1
    // opens page 0.
    const int start = startPage_ >= 0 && startPage_ < int(pages_.size()) ? startPage_ : 0;
    // Comes before OnInitDialog so that an override finds the start page's controls built, and
    // before adjustSize so that they count in the size.
    SetActivePage(start);
    OnInitDialog();
    adjustSize();
    setResult(IDCANCEL);
    const std::string holds = AskBoxHoldCheck();
    NoteDialogHolds(*this, holds);
    // After a termination request the sheet is not shown: it is cancelled,
    // as it is when a request comes while it is open.
    if (plat::TerminationRequested()) {
        std::fprintf(stderr, "%s: not shown: the program is ending; cancelled\n", windowTitle().toStdString().c_str());
        cancelPressed();
        hide();
        LogPrompt(windowTitle().toStdString(), "0", IDCANCEL, holds);
        return IDCANCEL;
    }
    // A scripted answer is given from inside the sheet's own loop; one that
    // does not end it (OK refused by a page) cancels it.
    PromptBackend& prompts = Prompts();
    // The zero timer cannot fire until exec() below runs the event loop. By then the sheet may
    // already be closed, hence the isVisible() test; with no answer the sheet is left open for the
    // user.
    QTimer::singleShot(0, this, [this, &prompts] {
        std::optional<int> answer = prompts.AnswerDialog(*this, 0);
        if (!answer || !isVisible())
            return;
        if (*answer == IDOK && okPressed())
            return;
        cancelPressed();
    });
    plat::TerminationWatch watch([this] { cancelPressed(); });
    const int result = exec();
    hide();
    LogPrompt(windowTitle().toStdString(), "0", result, holds);
    return result;
}

// Closes with the given result directly: no page is validated or gets OnOK or OnCancel.
void PropertySheet::EndDialog(int result) { done(result); }

// Works in three passes: the active page through OnKillActive, the other created pages through
// UpdateData, then OnOK for all of them. If page 0 is active and page 2 fails, the sheet asks for
// page 2 to be shown and stays open, and no page has had OnOK.
bool PropertySheet::okPressed() {
    PropertyPage* cur = GetActivePage();
    if (cur && cur->IsCreated() && !cur->OnKillActive())
        return false;
    // Every created page must be valid before any is copied back.
    for (int i = 0; i < int(pages_.size()); ++i) {
        PropertyPage* p = pages_[i];
        if (!p || p == cur || !p->IsCreated())
            continue;
        if (!p->UpdateData(true)) {
            SetActivePage(i);
            return false;
        }
    }
    for (PropertyPage* p : pages_)
        if (p && p->IsCreated())
            p->OnOK();
    done(IDOK);
    return true;
}

void PropertySheet::cancelPressed() {
    for (PropertyPage* p : pages_)
        if (p && p->IsCreated())
            p->OnCancel();
    done(IDCANCEL);
}

bool PropertySheet::applyPressed() {
    PropertyPage* cur = GetActivePage();
    if (cur && cur->IsCreated() && !cur->OnKillActive())
        return false;
    const bool applied = OnApply();
    updateApplyButton();
    return applied;
}

bool PropertySheet::OnApply() {
    bool all = true;
    // OnApply() stands before && so that a failed page does not stop the later ones: results true,
    // false, true run all three and give false.
    for (PropertyPage* p : pages_)
        if (p && p->IsCreated())
            all = p->OnApply() && all;
    return all;
}

bool PropertySheet::PressButton(int id) {
    if (id == IDOK)
        return okPressed();
    if (id == IDCANCEL) {
        cancelPressed();
        return true;
    }
    if (id == kApplyButton)
        return applyPressed();
    return false;
}

// Qt calls this for Escape and the window's close button as well, so pages get OnCancel there too.
// cancelPressed ends in done(), not reject(), which would recurse.
void PropertySheet::reject() { cancelPressed(); }

void PropertySheet::accept() { okPressed(); }

}  // namespace plat::ui
