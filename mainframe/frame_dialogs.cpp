/*
 * Runs the COM address dialogs on the caller's data and tells which commands have a dialog to
 * open. ComSelect copies the data into one of two dialogs and copies it back only after OK, so
 * Cancel leaves it untouched.
 */
#include "mainframe/frame_dialogs.h"

#include "mainframe/address_dialogs.h"

namespace mf {

bool FrameDialogs::ComSelect(ComSelectData& data, bool withHostPort) {
    auto copyIn = [&data](CDlgComSelect5& dlg) {
        dlg.m_nFixedAddress = data.standard;
        dlg.m_nVariableAddress = data.optional;
        dlg.m_nAddressType = data.type;
    };
    auto copyOut = [&data](const CDlgComSelect5& dlg) {
        data.standard = dlg.m_nFixedAddress;
        data.optional = dlg.m_nVariableAddress;
        data.type = dlg.m_nAddressType;
    };
    if (withHostPort) {
        CDlgComSelect6 dlg(parent);
        copyIn(dlg);
        dlg.m_nHostComPort = data.port;
        dlg.m_fnDeviceNames = deviceNames;
        if (dlg.DoModal() != plat::ui::IDOK)
            return false;
        copyOut(dlg);
        data.port = dlg.m_nHostComPort;
        return true;
    }
    CDlgComSelect5 dlg(parent);
    copyIn(dlg);
    if (dlg.DoModal() != plat::ui::IDOK)
        return false;
    copyOut(dlg);
    return true;
}

bool FrameDialogs::Offers(int commandId) const {
    switch (commandId) {
    case 32806: return true;
    // An empty std::function converts to false, so this command is offered only while its hook is
    // set.
    case 32808: return bool(editRecipes);
    case 32865: return bool(gasNames);
    case 32877: return bool(arCoefficient);
    case 32928: return bool(createEqpMap);
    default: return false;
    }
}

}  // namespace mf
