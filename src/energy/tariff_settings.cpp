/*
 * Moves a tariff between memory and numbered integer keys in an INI section. LoadTariff and
 * SaveTariff batch their accesses on the caller's settings object, while the file variants point a
 * local one at a path and delegate. Both directions filter through IsValidBand.
 */
#include "energy/tariff_settings.h"

#include <string>

namespace mxt {
namespace {

// Keys count from 1: index 0 with "Days" gives "Band1Days".
std::string BandKey(size_t index, const char* field) {
    return "Band" + std::to_string(index + 1) + field;
}

}  // namespace

Tariff LoadTariff(iniacs& settings) {
    Tariff tariff;
    settings.BeginBatch();
    const int32_t count = settings.ReadInt(kTariffSection, "Bands");
    // The sign is tested before the cast, since -1 as size_t would be huge and pass the count
    // test.
    for (size_t i = 0;
         count > 0 && i < static_cast<size_t>(count) && i < static_cast<size_t>(kMaxTariffBands);
         ++i) {
        TariffBand band;
        const int32_t days = settings.ReadInt(kTariffSection, BandKey(i, "Days"));
        band.weekdays = days < 0 ? 0u : static_cast<uint32_t>(days);
        band.startHour = settings.ReadInt(kTariffSection, BandKey(i, "Start"));
        band.endHour = settings.ReadInt(kTariffSection, BandKey(i, "End"));
        band.yenPerKwh = settings.ReadInt(kTariffSection, BandKey(i, "Price"));
        // Later bands move up when one is dropped, keeping their relative order and so their
        // precedence.
        if (IsValidBand(band)) {
            tariff.bands.push_back(band);
        }
    }
    settings.EndBatch();
    return tariff;
}

int SaveTariff(iniacs& settings, const Tariff& tariff) {
    settings.BeginBatch();
    size_t written = 0;
    for (const TariffBand& band : tariff.bands) {
        // Slots are numbered by bands written, not by list position, so a skipped band leaves no
        // gap.
        if (!IsValidBand(band) || written == static_cast<size_t>(kMaxTariffBands)) {
            continue;
        }
        settings.WriteInt(kTariffSection, BandKey(written, "Days"),
                          static_cast<int32_t>(band.weekdays));
        settings.WriteInt(kTariffSection, BandKey(written, "Start"), band.startHour);
        settings.WriteInt(kTariffSection, BandKey(written, "End"), band.endHour);
        settings.WriteInt(kTariffSection, BandKey(written, "Price"), band.yenPerKwh);
        ++written;
    }
    // Known only after the loop. Keys of higher slots are not cleared here; this count keeps
    // LoadTariff from reading them.
    settings.WriteInt(kTariffSection, "Bands", static_cast<int32_t>(written));
    return settings.EndBatch();
}

Tariff LoadTariffFile(const std::string& path) {
    iniacs settings;
    settings.SetFile(path, 0);
    return LoadTariff(settings);
}

int SaveTariffFile(const std::string& path, const Tariff& tariff) {
    iniacs settings;
    settings.SetFile(path, 0);
    return SaveTariff(settings, tariff);
}

}  // namespace mxt
