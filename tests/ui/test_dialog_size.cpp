/*
 * Checks that a dialog whose user cannot resize it can still be given a new size by the program,
 * and is fixed again at that size. One test resizes inside OnInitDialog and measures from a
 * scripted action while the dialog is open; the other resizes after Create. Both build on the same
 * template.
 */
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_size.h"
#include "platform/ui/prompts.h"
#include "platform/ui/window_geometry.h"

using namespace plat::ui;

namespace {

const DialogTemplate& fixedTemplate() {
    static const DialogTemplate t{9301, "Fixed", "MS Sans Serif", 8, 200, 160, ds::SysMenu,
                                  {{IDOK, ControlKind::PushButton, "OK", 10, 10, 50, 14}}};
    return t;
}

class Shortening : public Dialog {
public:
    Shortening() : Dialog(fixedTemplate()) {}
    Rect before, after;

protected:
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        before = GetClientRect(this);
        // The old client size is used as the new outer size, so the frame is taken out of it. The
        // height is cut in whole numbers: 201 would give 603 / 4 = 150.
        SetDialogWindowSize(this, before.Width(), before.Height() * 3 / 4);
        return true;
    }
};

}  // namespace

TEST(DialogSize, AFixedDialogTakesTheSizeItGivesItselfBeforeShowingAndStaysFixed) {
    ScriptedBackend prompts;
    SetPromptBackend(&prompts);
    Shortening d;
    Rect seen;
    QSize minSize, maxSize;
    prompts.PushDialogAction([&](QDialog& q) {
        seen = GetWindowRect(&q);
        minSize = q.minimumSize();
        maxSize = q.maximumSize();
        return IDCANCEL;
    });
    d.DoModal();
    // The backend is a local object, so the global pointer is cleared before it goes out of scope.
    SetPromptBackend(nullptr);
    EXPECT_EQ(seen.Width(), d.before.Width());
    EXPECT_EQ(seen.Height(), d.before.Height() * 3 / 4);
    EXPECT_EQ(GetClientRect(&d).Height(), d.before.Height() * 3 / 4 - (seen.Height() - GetClientRect(&d).Height()));
    // The operator still cannot drag it.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    // Equal minimum, maximum and current size is what keeps a Qt window from being dragged larger
    // or smaller.
    EXPECT_EQ(d.minimumSize(), d.size());
}

TEST(DialogSize, AVisibleFixedDialogIsResizedAtOnce) {
    Dialog d(fixedTemplate());
    d.Create(nullptr, false);
    const Rect r = GetWindowRect(&d);
    SetDialogWindowSize(&d, r.Width() + 20, r.Height() - 30);
    EXPECT_EQ(GetWindowRect(&d).Width(), r.Width() + 20);
    EXPECT_EQ(GetWindowRect(&d).Height(), r.Height() - 30);
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    d.DestroyWindow();
}
