/*
 * Runs the setting commands. For the value dialogs, the current settings are copied out of the
 * application object, edited, and written back only after OK, so a cancel changes nothing.
 * Commands that need the installed SettingsDialogs return at once while there is none; the
 * pressure unit and the two printer commands work without it. Recipes and gas names also go to
 * their files straight after the edit. Page set-up and printer set-up share one pair of
 * conversions between the program's paper code and millimetres.
 */
#include "mainframe/settings_commands.h"

#include <cmath>
#include <cstring>

#include "app/varnix_app.h"
#include "platform/core/com_port.h"
#include "platform/core/ini_file.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/printing.h"
#include "platform/ui/prompts.h"
#include "resources/mainframe_resources.h"

namespace mf {

void SettingsCommands::OnSelectComIpAddress() {
    if (!dialogs_)
        return;
    ComSelectData d;
    for (int i = 0; i < 32; ++i) {
        d.standard[std::size_t(i)] = app_.Address.sSensor[std::size_t(i)];
        d.optional[std::size_t(i)] = app_.Address.oSensor[std::size_t(i)];
        d.type[std::size_t(i)] = app_.Address.IpTypeSensor[std::size_t(i)];
    }
    const bool withHost = app_.HostCOMFlag != 0;
    d.port = app_.PORT;
    if (!dialogs_->ComSelect(d, withHost))
        return;
    // With the host line open only the port is left alone: the edited
    // addresses are stored like any other time.
    if (withHost && !app_.HostPortOpen) {
        // The hook replaces the platform probe when it is set. A port that fails is reported and
        // the old PORT stays, but the addresses below are stored all the same.
        const bool usable = testComPort ? testComPort(d.port) : plat::TestComPort(d.port);
        if (usable)
            app_.PORT = d.port;
        else
            plat::ui::MessageBox("The COM" + std::to_string(d.port) + " port cannot be used.", "COM port select",
                                 plat::ui::MB_OK | plat::ui::MB_ICONSTOP | plat::ui::MB_TASKMODAL);
    }
    for (std::size_t i = 0; i < 32; ++i) {
        app_.Address.sSensor[i] = d.standard[i];
        app_.Address.oSensor[i] = d.optional[i];
        app_.Address.IpTypeSensor[i] = d.type[i];
        // Effective follows the chosen type: 0 takes the standard address, 1 the optional one.
        // With another type it keeps its earlier value.
        if (d.type[i] == 0)
            app_.Address.Effective[i] = d.standard[i];
        else if (d.type[i] == 1)
            app_.Address.Effective[i] = d.optional[i];
    }
}

void SettingsCommands::OnEditRecipe() {
    if (!dialogs_ || !dialogs_->EditRecipes())
        return;
    app_.SaveRecipeFileReporting();
}

void SettingsCommands::OnSelectPressureUnit() {
    CDlgPresUnitSelect dlg(frame_);
    dlg.m_nUnit = app_.PressUnit;
    if (dlg.DoModal() != plat::ui::IDOK)
        return;
    // The loop below runs after every OK, even when the same unit was confirmed again. Sensor
    // counts from 1 here, unlike the address arrays above, which count from 0.
    app_.PressUnit = dlg.m_nUnit;
    // Every sensor derives its Faraday-cup sensitivity anew.
    for (int s = 1; s <= 32; ++s)
        app_.Sensor[s].SensFCCalibFirst = 1;
}

void SettingsCommands::OnSetGasNames() {
    if (!dialogs_)
        return;
    std::vector<std::string> names;
    // strnlen bounds the read, so a slot filled to its last byte without a terminator does not run
    // into the next name.
    for (int m = 0; m < kGasNames; ++m)
        names.emplace_back(app_.GasNames[m], strnlen(app_.GasNames[m], kGasNameBytes));
    if (!dialogs_->GasNames(names))
        return;
    for (int m = 0; m < kGasNames; ++m) {
        char* slot = app_.GasNames[m];
        // Clearing the slot first and copying at most kGasNameBytes - 1 bytes keeps a closing
        // zero; longer names are cut. If the dialog returns fewer names than there are slots, the
        // remaining slots become empty.
        std::memset(slot, 0, kGasNameBytes);
        if (m < int(names.size()))
            std::memcpy(slot, names[std::size_t(m)].data(), std::min<std::size_t>(names[std::size_t(m)].size(), kGasNameBytes - 1));
    }
    app_.SaveGasNameFile();
}

void SettingsCommands::OnSetArCoefficient() {
    if (!dialogs_)
        return;
    int value = app_.ArCoef;
    if (dialogs_->ArCoefficient(value))
        app_.ArCoef = value;
}

void SettingsCommands::OnEqpMap() {
    if (!dialogs_)
        return;
    // The search ignores case; when it finds nothing, the plain path is still built so that the
    // message can name the expected file.
    const std::string settings =
        plat::findFileNoCase(app_.ProgramFolder, "EQPMAP.INI").value_or(plat::joinPath(app_.ProgramFolder, "EQPMAP.INI"));
    if (!plat::fileExists(settings)) {
        plat::ui::MessageBox("[" + settings + "] is nothing. \nThis function is disabled.");
        return;
    }
    std::string picture = plat::IniDocument::load(settings).getString("EQPMAP", "FILENAME", "C:??");
    if (picture.size() > 259)
        picture.resize(259);
    // A relative picture name counts from the program folder.
    const std::string picturePath =
        !picture.empty() && picture.front() != '/' ? plat::joinPath(app_.ProgramFolder, picture) : picture;
    if (picture.empty() || !plat::fileExists(picturePath)) {
        plat::ui::MessageBox("[" + picturePath + "] is nothing. \nThis function is disabled. \nCheck [" + settings + "]");
        return;
    }
    // eqpMap_ is a QPointer and turns null when the window is destroyed, so a closed and deleted
    // map is created anew while a living one is just shown again.
    if (!eqpMap_)
        eqpMap_ = dialogs_->CreateEqpMap(frame_);
    if (eqpMap_)
        eqpMap_->show();
}

namespace {
// Paper codes of the printer settings and their sizes in millimetres.
struct Paper {
    int code;
    double width, height;
};
// No two entries agree within 1 mm in both directions, which keepPrinterChoice relies on to find a
// single code.
constexpr Paper kPapers[] = {{9, 210, 297}, {8, 297, 420}, {1, 215.9, 279.4}, {5, 215.9, 355.6}, {11, 148, 210}};
}  // namespace

plat::ui::PageSetupValues SettingsCommands::printerSettings() const {
    plat::ui::PageSetupValues page;
    page.margins = {app_.MarginLeft, app_.MarginTop, app_.MarginRight, app_.MarginBottom};
    page.landscape = app_.Orient == 2;
    // A paper code missing from the table leaves the default size of PageSetupValues.
    for (const Paper& p : kPapers)
        if (p.code == app_.PaperSize) {
            page.paperWidthMm = p.width;
            page.paperHeightMm = p.height;
        }
    return page;
}

void SettingsCommands::keepPrinterChoice(const plat::ui::PageSetupValues& page) {
    app_.Orient = page.landscape ? 2 : 1;
    // The tolerance absorbs rounding: 216 x 279 differs from 215.9 x 279.4 by 0.1 and 0.4, so it
    // gives code 1. A size not in the table keeps the previous code.
    for (const Paper& p : kPapers)
        if (std::abs(p.width - page.paperWidthMm) < 1 && std::abs(p.height - page.paperHeightMm) < 1)
            app_.PaperSize = p.code;
}

void SettingsCommands::OnPrintSetup() {
    plat::ui::PageSetupValues page = printerSettings();
    if (plat::ui::PageSetupDialog(page))
        keepPrinterChoice(page);
}

void SettingsCommands::OnPageSetup() {
    PrintMargins m{app_.MarginLeft, app_.MarginTop, app_.MarginRight, app_.MarginBottom};
    bool ok = false;
    // With the hook set only the margins can change; the built-in dialog also brings back
    // orientation and paper.
    if (pageSetup) {
        ok = pageSetup(m);
    } else {
        plat::ui::PageSetupValues page = printerSettings();
        ok = plat::ui::PageSetupDialog(page);
        if (ok) {
            m = {page.margins.left, page.margins.top, page.margins.right, page.margins.bottom};
            // The printer settings the dialog returns become the program's.
            keepPrinterChoice(page);
        }
    }
    if (!ok)
        return;
    app_.MarginLeft = m.left;
    app_.MarginTop = m.top;
    app_.MarginRight = m.right;
    app_.MarginBottom = m.bottom;
}

}  // namespace mf

CDlgPresUnitSelect::CDlgPresUnitSelect(QWidget* parent) : plat::ui::Dialog(res::PressureUnitTemplate(), parent) {}

void CDlgPresUnitSelect::DoDataExchange(plat::ui::DataExchange& dx) { plat::ui::DDX_Radio(&dx, 1043, m_nUnit); }
