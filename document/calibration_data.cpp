/*
 * Turns flagged calibration points into a full DAC table, cuts that table into download commands,
 * and packs or unpacks the stored table as file bytes. Points go from CalibrationPoints through
 * InterpolateDacTable to MassTableBlocks, while MassAtDac and AnalogPointOfMass read the DacValue
 * already stored in the table. The functions share no state, and their loops count masses from 1,
 * so entry 0 carries no mass. Encoding and decoding agree on a 17-byte signature followed by 9
 * bytes per mass.
 */
#include "document/calibration_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace doc {

std::vector<CalibrationPoint> CalibrationPoints(const CalibrationTableArray& t) {
    std::vector<CalibrationPoint> v;
    for (int m = 1; m <= kMaxMassNumber; ++m)
        if (t[m].PointFlag)
            v.push_back({m, t[m].PointDac});
    return v;
}

int CountCalibrationPoints(const CalibrationTableArray& t) {
    int k = 0;
    for (int m = 1; m <= kMaxMassNumber; ++m)
        k += t[m].PointFlag != 0;
    return k;
}

int CalibrationPointAt(const CalibrationTableArray& t, int dac) {
    for (int m = 1; m <= kMaxMassNumber; ++m)
        if (t[m].PointFlag && t[m].PointDac == dac)
            return m;
    return 0;
}

double MassAtDac(const CalibrationTableArray& t, int dac) {
    auto D = [&](int m) { return static_cast<double>(t[m].DacValue); };
    double x;
    if (dac < D(2)) {
        // Extends the line through masses 1 and 2 downwards. With D(1) = 100 and D(2) = 120, a dac
        // of 90 gives 1 - 10/20 = 0.5. Equal neighbours would divide by zero.
        x = D(1) == D(2) ? 2.0 : 1 + (dac - D(1)) / (D(2) - D(1));
    } else if (dac > D(399)) {
        x = D(400) == D(399) ? 399.0 : 400 - (D(400) - dac) / (D(400) - D(399));
    } else {
        // The last mass whose DAC value does not exceed dac.
        int l = 1;
        // Stopping at 399 keeps D(l + 1) inside the table. The scan expects DAC values that do not
        // fall with mass.
        while (l < 399 && D(l + 1) <= dac)
            ++l;
        // Equal neighbours can only meet here at l = 399, where the loop ends without comparing
        // D(400).
        x = D(l + 1) == D(l) ? l + 1.0 : l + (dac - D(l)) / (D(l + 1) - D(l));
    }
    return std::max(x, 0.0);
}

DacTable InterpolateDacTable(const std::vector<CalibrationPoint>& p) {
    DacTable out{};
    const std::size_t k = p.size();
    auto line = [](double m, const CalibrationPoint& a, double bMass, double bDac) {
        return a.Dac + (m - a.Mass) * (bDac - a.Dac) / (bMass - a.Mass);
    };
    for (int m = 1; m <= kMaxMassNumber; ++m) {
        double v;
        if (k == 0) {
            // Mass 1 gives 0 and is raised to 6 by the clamp; mass 400 gives 8171.52, stored as
            // 8172.
            v = (m - 1) * 20.48;
        } else if (k == 1) {
            // Up to the point on the line through the origin, so the point's
            // own mass keeps its DAC; above it on to the scale's end.
            v = m <= p[0].Mass ? static_cast<double>(m) * p[0].Dac / p[0].Mass : line(m, p[0], 400.0, 8192.0);
        } else {
            std::size_t i = 0;  // segment through points i and i + 1
            // Staying within the last pair lets the outer segments extrapolate. Masses must ascend
            // without duplicates, as CalibrationPoints delivers them, or the line divides by zero.
            while (i + 2 < k && m > p[i + 1].Mass)
                ++i;
            v = line(m, p[i], p[i + 1].Mass, p[i + 1].Dac);
        }
        v = std::clamp(v, static_cast<double>(kMinTableDac), static_cast<double>(kMaxTableDac));
        // The clamped value is positive, so adding 0.5 and truncating rounds to nearest.
        out[static_cast<std::size_t>(m)] = static_cast<int>(v + 0.5);
    }
    return out;
}

std::vector<MassTableBlock> MassTableBlocks(const DacTable& dac, int highestMass) {
    std::vector<MassTableBlock> blocks;
    // A highest mass of 130 gives blocks 1-60, 61-120 and 121-130; zero or less gives none.
    const int top = std::clamp(highestMass, 0, kMaxMassNumber);
    for (int first = 1; first <= top; first += 60) {
        MassTableBlock b;
        b.FirstMass = first;
        b.LastMass = std::min(first + 59, top);
        b.Command = "MA";
        char item[32];
        for (int m = b.FirstMass; m <= b.LastMass; ++m) {
            std::snprintf(item, sizeof item, "MN%03dDA%04d", m, dac[static_cast<std::size_t>(m)]);
            b.Command += item;
        }
        blocks.push_back(std::move(b));
    }
    return blocks;
}

int AnalogPointOfMass(const CalibrationTableArray& t, int mass, int sweepLength) {
    const int m = std::clamp(mass, 1, kMaxMassNumber);
    return std::min(t[m].DacValue / 20 + 1, sweepLength);
}

namespace {

void putInt32(std::string& s, std::int32_t v) {
    // Shifting the unsigned form stores the low byte first on any host, also for negative values
    // such as -1.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

std::int32_t getInt32(std::string_view s, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

bool signatureIs(std::string_view bytes, const char* sig) {
    return bytes.size() >= 17 && bytes.compare(0, 16, sig) == 0 && bytes[16] == '\0';
}

}  // namespace

std::string EncodeCalibrationFile(const CalibrationTableArray& t) {
    std::string s(kCalibrationSignature, 16);
    s.push_back('\0');
    for (int m = 1; m <= kMaxMassNumber; ++m) {
        s.push_back(static_cast<char>(t[m].PointFlag & 0xFF));
        putInt32(s, t[m].PointDac);
        putInt32(s, t[m].DacValue);
    }
    return s;
}

bool DecodeCalibrationFile(std::string_view bytes, CalibrationTableArray& out) {
    int masses;
    if (signatureIs(bytes, kCalibrationSignature))
        masses = kMaxMassNumber;
    else if (signatureIs(bytes, kOldCalibrationSignature))
        masses = 300;
    else
        return false;
    // Bytes beyond the last entry are ignored.
    if (bytes.size() < 17 + 9 * static_cast<std::size_t>(masses))
        return false;
    CalibrationEntry copy[kMaxMassNumber + 1];
    std::copy(std::begin(out), std::end(out), std::begin(copy));
    for (int m = 1; m <= masses; ++m) {
        const std::size_t at = 17 + 9 * static_cast<std::size_t>(m - 1);
        CalibrationEntry& e = copy[m];
        // The flag byte replaces only the low byte of the flag.
        e.PointFlag = (e.PointFlag & ~0xFF) | static_cast<unsigned char>(bytes[at]);
        e.PointDac = getInt32(bytes, at + 1);
        e.DacValue = getInt32(bytes, at + 5);
        if (e.PointDac < -1 || e.DacValue < 0)
            return false;
    }
    for (int m = masses + 1; m <= kMaxMassNumber; ++m) {
        // With 6000 at mass 300, mass 301 gets 6020 and mass 400 gets 8000. The sum is 64-bit
        // because a file's DacValue may lie near the int limit.
        const long long v = copy[masses].DacValue + 20LL * (m - masses);
        copy[m] = {0, -1, static_cast<int>(std::min<long long>(v, kMaxTableDac))};
    }
    std::copy(std::begin(copy), std::end(copy), std::begin(out));
    return true;
}

}  // namespace doc
