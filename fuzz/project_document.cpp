// The project document reader: never a crash, the same outcome as the
// QJsonDocument path, and whatever it reads writes and reads back the same.
// QJsonDocument drops a raw U+FEFF that starts a string, our reader keeps it:
// with one in the input the outcomes may rightly differ (a name keeps it, an
// id that starts with it is no id), so only the round trip is checked then.
#include "FuzzSupport.h"

#include "model/Json.h"
#include "model/ProjectFolders.h"

#include <QJsonDocument>

PALOMET_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    std::optional<Project> fast;
    try {
        fast = Json::readProject(input);
    } catch (const JsonError &) {
    }
    std::optional<Project> qt;
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(input, &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            qt = Json::projectFromJson(document.object());
    } catch (const JsonError &) {
    }
    const bool marks = input.indexOf("\xEF\xBB\xBF", 1) > 0;
    if (!marks && (fast.has_value() != qt.has_value() || (fast && !(*fast == *qt))))
        std::abort(); // the two readers disagree
    (void)ProjectFolders::decode(input);
    if (fast) {
        try {
            const QByteArray written = Json::writeProject(*fast);
            if (!(Json::readProject(written) == *fast))
                std::abort(); // a written document reads back otherwise
        } catch (const JsonError &) {
            // a value the writer refuses (a date out of range, not finite)
        }
    }
    return 0;
}
