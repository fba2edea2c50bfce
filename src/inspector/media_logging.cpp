#include "inspector/media_logging.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <cstring>
#include <mutex>

namespace tavrel {
namespace {

// Both hooks are process-wide and chain to what was installed before them.
QLoggingCategory::CategoryFilter previous_filter = nullptr;
QtMessageHandler previous_handler = nullptr;

void media_category_filter(QLoggingCategory* category)
{
    if (previous_filter != nullptr)
        previous_filter(category);
    if (std::strncmp(category->categoryName(), "qt.multimedia", 13) == 0) {
        for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(type, false);
    }
}

// The PulseAudio device list reports an absent sound server in the default
// category, where no rule can reach it.
void media_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const bool default_category =
        context.category == nullptr || std::strcmp(context.category, "default") == 0;
    if (type != QtFatalMsg && default_category && text.startsWith("PulseAudioService:"))
        return;
    previous_handler(type, context, text);
}

}  // namespace

void quiet_media_logging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // GStreamer's automatic audio sink tries every sink it ranks, and the
        // OpenAL, JACK and OSS ones print their own complaints ("AL lib:
        // (EE)", "Cannot connect to server socket") on a machine without a
        // sound device. The sound servers' and ALSA's sinks are enough here.
        // Read once, when Qt Multimedia starts GStreamer; a user's own
        // ranking wins.
        if (!qEnvironmentVariableIsSet("GST_PLUGIN_FEATURE_RANK"))
            qputenv("GST_PLUGIN_FEATURE_RANK",
                    "openalsink:NONE,jackaudiosink:NONE,oss4sink:NONE,osssink:NONE");
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") ||
            qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
            return;
        previous_filter = QLoggingCategory::installFilter(media_category_filter);
        previous_handler = qInstallMessageHandler(media_message_handler);
    });
}

}  // namespace tavrel
