/*
 * Checks, changes and migrates the settings password, and runs the dialog that locks or unlocks
 * the settings with it. Each of the three buttons first goes through checkPassword, which copies
 * the edits into the members and compares the typed text with the stored hash, or with the default
 * when the profile holds none. MigratePlainPassword turns a clear entry into a hash, both through
 * MigratePlainPasswordAtStart and when the dialog opens, so the check itself looks at the hash
 * alone. The lock state travels in m_bLocked: RunPasswordDialog fills it before DoModal and
 * returns it afterwards.
 */
#include "mainframe/password_dialog.h"

#include <cstring>
#include <optional>

#include "platform/core/settings_write.h"
#include "platform/core/password_hash.h"
#include "platform/core/registry_profile.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/prompts.h"
#include "resources/mainframe_resources.h"

namespace {

constexpr int kInput = 2435;
constexpr int kLock = 1029;
constexpr int kUnlock = 2436;
constexpr int kNew = 368;
constexpr int kConfirm = 2438;
constexpr int kChange = 1030;
constexpr const char* kCaption = "PASSWORD";

bool sameText(const std::string& a, const std::string& b) {
    // Constant time over the longer text.
    const std::size_t n = std::max(a.size(), b.size());
    // The shorter text is padded with zeros below, so "ab" and "ab" plus a NUL byte would come out
    // equal; starting from 1 on unequal lengths rules that out.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i)
        diff |= static_cast<unsigned char>((i < a.size() ? a[i] : 0) ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

// Uses explicit_bzero because a compiler may drop a plain memset on memory that is not read again.
// It has to run before clear(), which sets the size to 0 and would leave nothing to overwrite.
void wipe(std::string& s) {
    if (!s.empty())
        explicit_bzero(s.data(), s.size());
    s.clear();
}

}  // namespace

// False means either that there was no clear value or that one stayed behind; only `kept` tells
// the two apart.
bool MigratePlainPassword(plat::RegistryProfile& profile, bool* kept) {
    if (kept)
        *kept = false;
    if (!profile.has(kPasswordSection, kPlainPasswordKey))
        return false;
    // Only a value read as the operator wrote it is hashed: a guess (an
    // empty text for one that cannot be read) would set a password nobody
    // chose and lose the one that was meant.
    std::optional<std::string> clear = profile.getText(kPasswordSection, kPlainPasswordKey);
    // An unreadable value ends in the same empty string as a failed hashing, so both leave through
    // the one exit below with the profile untouched.
    const std::string hash = clear ? plat::HashPassword(*clear) : std::string();
    if (clear)
        wipe(*clear);
    if (hash.empty()) {
        if (kept)
            *kept = true;
        return false;
    }
    // The hash goes in before the clear entry goes out, so the profile never holds neither of
    // them, a state in which the default password would apply.
    profile.writeString(kPasswordSection, kPasswordHashKey, hash);
    profile.removeKey(kPasswordSection, kPlainPasswordKey);
    // At the start, outside any command: the clear text must not wait for a
    // later write, and a file that keeps it is told.
    plat::FlushSettings(profile, plat::WriteAt::Background);
    return true;
}

void MigratePlainPasswordAtStart(plat::RegistryProfile& profile) {
    bool kept = false;
    MigratePlainPassword(profile, &kept);
    if (kept)
        plat::ui::MessageBox("The stored password cannot be read. It is left as it is in the settings, and the "
                             "default password applies until it is changed.",
                             kCaption, plat::ui::MB_ICONEXCLAMATION);
}

// A null profile counts as one without a hash. A clear entry that could not be migrated is not
// consulted.
bool PasswordMatches(const plat::RegistryProfile* profile, const std::string& input) {
    const std::string hash = profile ? profile->getString(kPasswordSection, kPasswordHashKey) : std::string();
    if (hash.empty())
        return sameText(input, kDefaultPassword);
    return plat::VerifyPassword(input, hash);
}

CPasswordDlg::CPasswordDlg(plat::RegistryProfile* profile, QWidget* parent)
    : plat::ui::Dialog(res::PasswordTemplate(), parent), profile_(profile) {
    res::RegisterMainFrameResources();
    OnCommand(kLock, &CPasswordDlg::OnLock);
    OnCommand(kUnlock, &CPasswordDlg::OnUnlock);
    OnCommand(kChange, &CPasswordDlg::OnChangePassword);
}

CPasswordDlg::~CPasswordDlg() { clearSecrets(); }

void CPasswordDlg::clearSecrets() {
    wipe(m_strInput);
    wipe(m_strNewPassword);
    wipe(m_strConfirmPassword);
}

bool CPasswordDlg::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    // Catches a clear value that came into the profile after the start. `kept` is not passed, so a
    // value that stays raises no box here.
    if (profile_)
        MigratePlainPassword(*profile_);
    return true;
}

void CPasswordDlg::DoDataExchange(plat::ui::DataExchange& dx) {
    plat::ui::DDX_Text(&dx, kInput, m_strInput);
    plat::ui::DDX_Text(&dx, kNew, m_strNewPassword);
    plat::ui::DDX_Text(&dx, kConfirm, m_strConfirmPassword);
}

// UpdateData(true) runs DoDataExchange for all three edits, so the new and confirm texts are fresh
// as well; OnChangePassword relies on that.
bool CPasswordDlg::checkPassword() {
    UpdateData(true);
    return PasswordMatches(profile_, m_strInput);
}

void CPasswordDlg::OnLock() {
    if (!checkPassword()) {
        plat::ui::MessageBox("Password is incorrect.", kCaption, plat::ui::MB_ICONSTOP);
        return;
    }
    m_bLocked = 1;
    plat::ui::MessageBox("Change of setting is prohibited.", kCaption, plat::ui::MB_ICONINFORMATION);
}

void CPasswordDlg::OnUnlock() {
    if (!checkPassword()) {
        plat::ui::MessageBox("Password is incorrect.", kCaption, plat::ui::MB_ICONSTOP);
        return;
    }
    m_bLocked = 0;
    plat::ui::MessageBox("The change prohibition of setting is canceled.", kCaption, plat::ui::MB_ICONINFORMATION);
}

void CPasswordDlg::OnChangePassword() {
    if (!checkPassword()) {
        plat::ui::MessageBox("The current passwords do not match.", kCaption, plat::ui::MB_ICONSTOP);
        return;
    }
    // Compared before the test for emptiness: two empty edits match and get the "not been entered"
    // box, while a single empty one is reported as a mismatch.
    if (m_strNewPassword != m_strConfirmPassword) {
        plat::ui::MessageBox("New password and comfirm password do not match.", kCaption, plat::ui::MB_ICONSTOP);
        return;
    }
    if (m_strNewPassword.empty()) {
        plat::ui::MessageBox("Password has not been entered.", kCaption, plat::ui::MB_ICONSTOP);
        return;
    }
    if (plat::ui::MessageBox("May I update my password?", kCaption, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) !=
        plat::ui::IDYES)
        return;
    const std::string hash = plat::HashPassword(m_strNewPassword);
    if (hash.empty()) {
        // Never fall back to storing the clear text.
        plat::ui::MessageBox("The password could not be stored.", kCaption, plat::ui::MB_ICONSTOP);
        return;
    }
    if (profile_) {
        profile_->writeString(kPasswordSection, kPasswordHashKey, hash);
        // Also removes a clear value that migration had to leave; a later migration able to read
        // it would replace the new hash with the old password's.
        profile_->removeKey(kPasswordSection, kPlainPasswordKey);
        plat::FlushSettings(*profile_);
    }
}

bool RunPasswordDialog(plat::RegistryProfile* profile, bool locked, QWidget* parent) {
    CPasswordDlg dlg(profile, parent);
    dlg.m_bLocked = locked ? 1 : 0;
    // The result of DoModal does not matter: Lock and Unlock set m_bLocked at once, and closing
    // the dialog does not take that back.
    dlg.DoModal();
    return dlg.m_bLocked != 0;
}
