#pragma once
// The "Password Lock" dialog (CPasswordDlg, template 368): locks and unlocks
// the settings and changes the password. The password is kept in the profile
// only as a salted slow hash ("General"/"PasswordHash"); without one the
// default password applies.
#include <string>

#include "platform/ui/dialog.h"

namespace plat {
class RegistryProfile;
}

inline constexpr const char* kPasswordSection = "General";
inline constexpr const char* kPasswordHashKey = "PasswordHash";
inline constexpr const char* kPlainPasswordKey = "Password";
inline constexpr const char* kDefaultPassword = "MORKELT";

// A clear "Password" value left in the profile is replaced by its hash and
// removed (the profile is written at once). True when one was found. A value
// that cannot be read as text (or hashed) stays where it is, and `kept`, when
// given, is set so the caller can tell the operator.
bool MigratePlainPassword(plat::RegistryProfile& profile, bool* kept = nullptr);
// Migrates at the start and tells once, in a box, when the value stayed.
void MigratePlainPasswordAtStart(plat::RegistryProfile& profile);

// True when `input` is the stored password (the default when none is stored).
bool PasswordMatches(const plat::RegistryProfile* profile, const std::string& input);

class CPasswordDlg : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CPasswordDlg(plat::RegistryProfile* profile, QWidget* parent = nullptr);
    ~CPasswordDlg() override;

    std::string m_strInput;           // edit 2435
    int m_bLocked = 0;                // filled by the opener, read back afterwards
    std::string m_strNewPassword;     // edit 368
    std::string m_strConfirmPassword; // edit 2438

    void OnLock();
    void OnUnlock();
    void OnChangePassword();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

private:
    bool checkPassword();
    void clearSecrets();
    plat::RegistryProfile* profile_;
};

// Command 32923: runs the dialog on `locked` and returns the lock state it
// ended with, however it ended.
bool RunPasswordDialog(plat::RegistryProfile* profile, bool locked, QWidget* parent = nullptr);
