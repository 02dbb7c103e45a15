/*
 * Lets the operator edit sensor addresses, their types and the host COM port. The two selection
 * dialogs page through the sensors sixteen at a time: a page is read from the controls into
 * working arrays before another is shown, and only OK copies those arrays to the public members.
 * CDlgComSelect6 adds the port list around the same paging. CDlgOrigIpAddSet edits one sensor's
 * address as four octets. Addresses are 32-bit values with the first octet in the highest byte.
 */
#include "mainframe/address_dialogs.h"

#include <QImage>
#include <charconv>
#include <cstdio>

#include "app/varnix_app.h"
#include "mainframe/page_arrows.h"
#include "platform/core/com_port.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dc.h"
#include "resources/address_dialog_resources.h"

std::string DottedAddress(std::uint32_t a) {
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

// Accepts exactly four decimal octets of one to three digits, with no spaces, signs or trailing
// text. On failure the output is untouched, which StoreSensorPage relies on to keep the former
// address.
bool ParseDottedAddress(const std::string& text, std::uint32_t& address) {
    std::uint32_t value = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int part = 0; part < 4; ++part) {
        unsigned octet = 0;
        auto [next, ec] = std::from_chars(p, end, octet);
        if (ec != std::errc() || next == p || next - p > 3 || octet > 255)
            return false;
        value = (value << 8) | octet;
        p = next;
        if (part < 3) {
            if (p == end || *p != '.')
                return false;
            ++p;
        }
    }
    if (p != end)
        return false;
    address = value;
    return true;
}

// --- "Select COM IP Address" -------------------------------------------------------------

CDlgComSelect5::CDlgComSelect5(QWidget* parent) : CDlgComSelect5(res::ComSelect5Template(), parent) {}

// Registers the paging commands for both selection dialogs, since CDlgComSelect6 passes its own
// template through here.
CDlgComSelect5::CDlgComSelect5(const plat::ui::DialogTemplate& t, QWidget* parent) : plat::ui::Dialog(t, parent) {
    OnCommand(res::IDC_PAGE_UP, &CDlgComSelect5::OnPrevPage);
    OnCommand(res::IDC_PAGE_DOWN, &CDlgComSelect5::OnNextPage);
}

bool CDlgComSelect5::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    // Edits go to these copies, so leaving without OK keeps the caller's values. They must be
    // filled before ShowSensorPage reads them.
    workFixed_ = m_nFixedAddress;
    workVariable_ = m_nVariableAddress;
    workType_ = m_nAddressType;
    DrawArrowButtons();
    m_nPage = 0;
    ShowSensorPage();
    return true;
}

void CDlgComSelect5::DrawArrowButtons() {
    SetButtonBitmap(res::IDC_PAGE_UP, PageArrowBitmap(true));
    SetButtonBitmap(res::IDC_PAGE_DOWN, PageArrowBitmap(false));
}

// Moves one page between the controls and the row buffers in either direction. Rows count from 1
// and the buffers from 0; which sensor a row stands for is settled by ShowSensorPage and
// StoreSensorPage.
void CDlgComSelect5::DoDataExchange(plat::ui::DataExchange& dx) {
    for (int row = 1; row <= 16; ++row) {
        const res::ComSelectRowIds& ids = res::ComSelectRow(row);
        DDX_Text(&dx, ids.fixedEdit, fixedText_[std::size_t(row - 1)]);
        DDX_Text(&dx, ids.variableEdit, variableText_[std::size_t(row - 1)]);
        DDX_Radio(&dx, ids.fixed, choice_[std::size_t(row - 1)]);
    }
}

void CDlgComSelect5::ShowSensorPage() {
    for (int row = 1; row <= 16; ++row) {
        // Row 1 of page 0 is index 0, shown as Sensor1; row 1 of page 1 is index 16, shown as
        // Sensor17.
        const std::size_t s = std::size_t(m_nPage * 16 + row - 1);
        fixedText_[std::size_t(row - 1)] = DottedAddress(workFixed_[s]);
        variableText_[std::size_t(row - 1)] = DottedAddress(workVariable_[s]);
        choice_[std::size_t(row - 1)] = workType_[s];
        SetDlgItemText(res::ComSelectRow(row).group, "Sensor" + std::to_string(s + 1));
    }
    UpdateData(false);
}

// Must run while m_nPage still names the page on screen, because the target index comes from it.
// Text that does not parse leaves that sensor's working address as it was.
void CDlgComSelect5::StoreSensorPage() {
    UpdateData(true);
    for (int row = 1; row <= 16; ++row) {
        const std::size_t s = std::size_t(m_nPage * 16 + row - 1);
        ParseDottedAddress(fixedText_[std::size_t(row - 1)], workFixed_[s]);
        ParseDottedAddress(variableText_[std::size_t(row - 1)], workVariable_[s]);
        // A sensor shown with neither button (a type other than fixed or
        // variable) keeps its type until the operator picks one.
        if (choice_[std::size_t(row - 1)] >= 0)
            workType_[s] = choice_[std::size_t(row - 1)];
    }
}

// On the first page the number stays, but the page is still stored and redrawn, so an entry that
// did not parse is replaced by the kept address.
void CDlgComSelect5::OnPrevPage() {
    StoreSensorPage();
    if (m_nPage == 1)
        m_nPage = 0;
    ShowSensorPage();
}

void CDlgComSelect5::OnNextPage() {
    StoreSensorPage();
    if (m_nPage == 0)
        m_nPage = 1;
    ShowSensorPage();
}

void CDlgComSelect5::OnOK() {
    // Takes in the visible page, whose edits are not yet in the working arrays.
    StoreSensorPage();
    m_nFixedAddress = workFixed_;
    m_nVariableAddress = workVariable_;
    m_nAddressType = workType_;
    plat::ui::Dialog::OnOK();
}

CDlgComSelect6::CDlgComSelect6(QWidget* parent) : CDlgComSelect5(res::ComSelect6Template(), parent) {}

std::vector<int> CDlgComSelect6::PortsFromDeviceNames(const std::vector<std::string>& names) {
    std::vector<int> ports;
    for (const std::string& name : names) {
        // At most 255 ports are returned, in the order of the names and with duplicates kept.
        if (ports.size() >= 255)
            break;
        if (name.size() < 4 || name.compare(0, 3, "COM") != 0)
            continue;
        // The decimal value of what follows "COM" (0 when it is no number).
        int n = 0;
        // Reading stops at the first character that is no digit, so "COM12" gives 12, while "COMX"
        // leaves n at 0 and is skipped.
        std::from_chars(name.data() + 3, name.data() + name.size(), n);
        if (n != 0)
            ports.push_back(n);
    }
    return ports;
}

bool CDlgComSelect6::OnInitDialog() {
    std::vector<std::string> names;
    // A supplied name source replaces the system's port list; both pass through the same name
    // filter.
    if (m_fnDeviceNames) {
        names = m_fnDeviceNames();
    } else {
        for (int n : plat::ComPortsPresent())
            names.push_back("COM" + std::to_string(n));
    }
    ResetContent(res::IDC_HOST_COM_LIST);
    int selected = -1;
    for (int port : PortsFromDeviceNames(names)) {
        const int index = AddString(res::IDC_HOST_COM_LIST, std::to_string(port));
        // The item of exactly this port (COM10 listed first must not win for COM1).
        if (selected < 0 && port == m_nHostComPort)
            selected = index;
    }
    // Stays -1 when the configured port is not listed. Nothing is then selected, and OnOK keeps
    // the former port unless the operator picks one.
    SetCurSel(res::IDC_HOST_COM_LIST, selected);
    EnableDlgItem(res::IDC_HOST_COM_LIST, true);
    return CDlgComSelect5::OnInitDialog();
}

void CDlgComSelect6::OnOK() {
    const int index = GetCurSel(res::IDC_HOST_COM_LIST);
    if (index >= 0) {
        const std::string text = GetLBText(res::IDC_HOST_COM_LIST, index);
        int port = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), port).ec == std::errc())
            m_nHostComPort = port;
    }
    // Called last, since the base stores the sensor pages and then closes the dialog.
    CDlgComSelect5::OnOK();
}

// --- "Variable IP Address Setting" ----------------------------------------------------------

CDlgOrigIpAddSet::CDlgOrigIpAddSet(QWidget* parent) : plat::ui::Dialog(res::OrigIpAddressTemplate(), parent) {
    OnCommand(1029, &CDlgOrigIpAddSet::OnDefaultAddress);
}

void CDlgOrigIpAddSet::DoDataExchange(plat::ui::DataExchange& dx) {
    DDX_Text(&dx, 1769, m_nOctet[0]);
    DDX_Text(&dx, 1770, m_nOctet[1]);
    DDX_Text(&dx, 1771, m_nOctet[2]);
    DDX_Text(&dx, 1772, m_nOctet[3]);
    DDX_Text(&dx, 1773, m_strLabel);
}

bool CDlgOrigIpAddSet::OnInitDialog() {
    plat::ui::Dialog::OnInitDialog();
    m_strLabel = "Sensor " + std::to_string(m_nSensor);
    UpdateData(false);
    return true;
}

// Puts the default address of sensor m_nSensor into the boxes, replacing what was typed there; the
// dialog stays open.
void CDlgOrigIpAddSet::OnDefaultAddress() {
    const std::uint32_t a = CVarnixMVXApp::DefaultSensorAddress(m_nSensor);
    // The shifts are 24, 16, 8 and 0, so the highest byte lands in the first box.
    for (int i = 0; i < 4; ++i)
        m_nOctet[std::size_t(i)] = std::uint8_t(a >> (24 - 8 * i));
    UpdateData(false);
}

void CDlgOrigIpAddSet::OnOK() {
    // A failed exchange keeps the dialog open; otherwise the octets are already in m_nOctet when
    // it ends.
    if (!UpdateData(true))
        return;
    EndDialog(plat::ui::IDOK);
}
