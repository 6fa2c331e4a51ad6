// Placeholders until the conversions are written; every call throws.
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberText.h"
#include "platform/RegionalSettings.h"

namespace platform {

namespace {
// [[noreturn]] lets the value-returning functions below consist of this call alone, with no return
// statement. The type is the one textToFloat and textToInt document for unreadable text, so a
// handler for that catches this too.
[[noreturn]] void notYet() { throw EConvertError(QStringLiteral("not implemented")); }
} // namespace

// Gives the member defaults whatever the locale: "dd.MM.yyyy", ':' and ','. system() comes through
// here and gets the same.
RegionalSettings RegionalSettings::fromLocale(const QLocale&) { return {}; }
bool RegionalSettings::operator==(const RegionalSettings& o) const { return shortDateFormat == o.shortDateFormat; }
// Throws for every value instead of answering false.
bool isValidDateTime(DateTimeValue) { notYet(); }
DateTimeValue encodeDate(int, int, int) { notYet(); }
DateTimeValue encodeTime(int, int, int, int) { notYet(); }
DateTimeParts decodeDateTime(DateTimeValue) { notYet(); }
int dayOfWeek(DateTimeValue) { notYet(); }
QString dateTimeToText(DateTimeValue, const RegionalSettings&) { notYet(); }
QString timeToText(DateTimeValue, const RegionalSettings&) { notYet(); }
DateTimeValue textToDateTime(QStringView, const RegionalSettings&, int) { notYet(); }
// hoursToText and moneyToText are inline calls to this, so they throw as well.
QString floatToText(double, int, const RegionalSettings&) { notYet(); }
double textToFloat(QStringView, const RegionalSettings&) { notYet(); }
QString intToText(std::int32_t) { notYet(); }
std::int32_t textToInt(QStringView) { notYet(); }
QString fromCp1251(QByteArrayView) { notYet(); }
QByteArray toCp1251(QStringView) { notYet(); }

} // namespace platform
