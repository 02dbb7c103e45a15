/*
 * Supplies the default keys of the inspection sections and moves a section's values between memory
 * and its INI file. SectionDefaults fixes which keys a section has; LoadSection replaces those
 * defaults with what the file holds, and SaveSection writes back the keys it is handed. A key
 * missing from the defaults is therefore not loaded, so a new setting has to start in
 * SectionDefaults.
 */
#include "inspection/inspection_settings.h"
#include "platform/core/settings_write.h"

#include "platform/core/ini_file.h"

namespace inspection {

using sensorwindow::InspectSection;

std::string SettingsFileName(int sensorType) { return "Inspect" + std::to_string(sensorType) + ".INI"; }

// These counts equal the number of texts sensTexts gives for the same kind. Keep the two in step:
// a sub-step beyond the texts would have no keys in the SENS section.
int SensSubSteps(int kind) {
    switch (kind) {
    case 1:
    case 2:
        return 4;
    case 3:
        return 6;
    case 4:
    case 5:
        return 2;
    default:
        return 0;
    }
}

namespace {

// The suffix k ties the keys of one slot together: "1" gives Text1 and RecipeNum1, "" gives the
// bare names. WaitTime and Enable are added just for sections that use them. A recipe of -1 means
// none is chosen.
void step(InspectSection& s, const std::string& k, const std::string& text, bool enable, bool wait) {
    s.texts["Text" + k] = text;
    s.ints["RecipeNum" + k] = -1;
    if (wait)
        s.ints["WaitTime" + k] = 0;
    if (enable)
        s.ints["Enable" + k] = 1;
}

std::vector<std::string> sensTexts(int kind) {
    switch (kind) {
    case 1:
        return {"_FC_400uA", "_SE_400uA", "_FC_100uA", "_SE_100uA"};
    case 2:
        return {"_F2_FC", "_F2_SEM", "_F1_FC", "_F1_SEM"};
    case 3:
        return {"_F2_FC_1000uA", "_F2_FC_500uA", "_F2_SEM_500uA", "_F1_FC_1000uA", "_F1_FC_500uA", "_F1_SEM_500uA"};
    case 4:
    case 5:
        return {"_F1_FC", "_F1_SE"};
    default:
        return {};
    }
}

}  // namespace

InspectSection SectionDefaults(const std::string& section, int kind) {
    InspectSection s;
    if (section == "DEGAS") {
        s.ints["RecipeNum"] = -1;
    } else if (section == "LEAKTEST") {
        step(s, "", "_リークテスト", false, false);
    } else if (section == "TP_CALIB") {
        step(s, "1", "_全圧補正前", false, true);
        step(s, "2", "_全圧補正後", false, true);
    } else if (section == "SENS") {
        const auto texts = sensTexts(kind);
        for (std::size_t i = 0; i < texts.size(); ++i)
            step(s, std::to_string(i + 1), texts[i], true, true);
    } else if (section == "LINEARITY") {
        step(s, "", "_リニアリティ", false, false);
    } else if (section == "INSPECT") {
        for (int k = 1; k <= 5; ++k)
            step(s, std::to_string(k), k <= 3 ? "_残留ガス" : "_5種ガス", true, true);
        s.ints["AnalogMeasTime"] = 10;
    } else if (section == "BASE") {
        step(s, "1", "_FC", true, true);
        s.ints["MeasTime1"] = 0;
        step(s, "2", "_SEM", true, true);
        s.ints["MeasTime2"] = 0;
    } else if (section == "LOCAL") {
        step(s, "", "_ローカル確認", false, false);
    } else if (section == "ZB") {
        s.texts["m/z"] = "000";
        s.texts["VS"] = "000";
    } else if (section == "PARAMETER") {
        s.texts["Text"] = "_パラメータ";
    } else if (section == "MASS" || section == "RESO") {
        step(s, "", section == "MASS" ? "_質量数校正" : "_分解能", false, true);
        s.ints["MeasTime"] = 0;
    }
    return s;
}

InspectSection LoadSection(const std::string& path, const std::string& section, int kind) {
    InspectSection s = SectionDefaults(section, kind);
    const plat::IniDocument ini = plat::IniDocument::load(path);
    for (auto& [key, value] : s.ints)
        value = ini.getInt(section, key, value);
    for (auto& [key, value] : s.texts)
        value = ini.getString(section, key, value);
    return s;
}

bool SaveSection(const std::string& path, const std::string& section, const InspectSection& values) {
    // The whole file is read first, so that the other sections are still in it when it is written
    // back.
    plat::IniDocument ini = plat::IniDocument::load(path);
    for (const auto& [key, value] : values.ints)
        ini.setInt(section, key, value);
    for (const auto& [key, value] : values.texts)
        ini.setString(section, key, value);
    return plat::SaveSettingsFile(ini, path);
}

}  // namespace inspection
