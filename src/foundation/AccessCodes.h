// The fixed access codes that guard functions of the screens, and the fixed dates
// from which behaviour changes. They live here only, by name.
#pragma once

#include <QDate>
#include <QLatin1String>

namespace htsys::access {

// The console's catalogue tab in a centralised system.
inline constexpr QLatin1String CentralisedCatalogueCode("270958");
// The console's SQLite tab.
inline constexpr QLatin1String SqliteConsoleCode("37460512");
// Destructive maintenance of the code and disease dictionaries, the drug-to-disease
// links, the price import and the record upload mapping.
inline constexpr QLatin1String MaintenanceCode("lemontic");
// The card dialog's confirmation without a card read (card-less refund): the same word.
inline constexpr QLatin1String CardlessConfirmationCode = MaintenanceCode;
// Withdrawing the opening stock and cancelling stock uploading.
inline constexpr QLatin1String StockUploadCode("907318");

// The console's "连接测试服务器" is offered up to and including this day.
inline const QDate TestServerOfferedUntil(2022, 5, 31);
// The code dictionary import adds categories for codes edited after this day.
inline const QDate CodeCategoriesEditedAfter(2021, 10, 30);

} // namespace htsys::access
