#pragma once
// The sensor address dialogs: "Select COM IP Address" (all 32 sensors in two
// pages of 16: fixed or variable address, and in CDlgComSelect6 the COM port
// of the serial host line) and "Variable IP Address Setting" (one sensor's
// variable address as four numbers).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

// Addresses as text: "%d.%d.%d.%d" of a host-order value, and back; a text
// that is no dotted address gives nothing.
std::string DottedAddress(std::uint32_t address);
bool ParseDottedAddress(const std::string& text, std::uint32_t& address);

class CDlgComSelect5 : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgComSelect5(QWidget* parent = nullptr);

    // Filled by the opener, read by it after OK (entry 0 = sensor 1).
    std::array<std::uint32_t, 32> m_nFixedAddress{};
    std::array<std::uint32_t, 32> m_nVariableAddress{};
    std::array<int, 32> m_nAddressType{};  // 0 fixed, 1 variable
    int m_nPage = 0;                       // 0: sensors 1-16, 1: 17-32

    void OnOK() override;
    void OnPrevPage();
    void OnNextPage();
    void ShowSensorPage();
    void StoreSensorPage();

protected:
    CDlgComSelect5(const plat::ui::DialogTemplate& t, QWidget* parent);
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;

private:
    void DrawArrowButtons();
    std::array<std::uint32_t, 32> workFixed_{};
    std::array<std::uint32_t, 32> workVariable_{};
    std::array<int, 32> workType_{};
    std::array<std::string, 16> fixedText_{};
    std::array<std::string, 16> variableText_{};
    std::array<int, 16> choice_{};
};

class CDlgComSelect6 : public CDlgComSelect5 {
    Q_OBJECT
public:
    explicit CDlgComSelect6(QWidget* parent = nullptr);

    int m_nHostComPort = 0;  // filled by the opener, read after OK
    // The system's device names ("COM1", ...); the present serial ports by default.
    std::function<std::vector<std::string>()> m_fnDeviceNames;

    void OnOK() override;
    // The port numbers a device list offers, in its order (no port 0, at most 255).
    static std::vector<int> PortsFromDeviceNames(const std::vector<std::string>& names);

protected:
    bool OnInitDialog() override;
};

class CDlgOrigIpAddSet : public plat::ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgOrigIpAddSet(QWidget* parent = nullptr);

    std::array<std::uint8_t, 4> m_nOctet{};  // first octet first
    std::string m_strLabel;
    int m_nSensor = 1;

    void OnOK() override;
    void OnDefaultAddress();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(plat::ui::DataExchange& dx) override;
};
