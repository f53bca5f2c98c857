/*
 * Turns a notice or a release into text for the user. TextOf takes a fixed text, or formats one
 * with numbers from the detail, and pairs it with the form it is shown in; RetryText joins a
 * common warning to an ending that depends on the release. Neither keeps any state.
 */
#include "app/notice_texts.h"

#include <cstdio>

#include "resources/ui_texts.h"

namespace mxt {

NoticeText TextOf(Notice notice, const NoticeDetail& detail) {
    char text[192] = "";
    switch (notice) {
        case Notice::NoConnection:
            return {text::kNoConnection, NoticeForm::Box};
        case Notice::ChangeBusy:
            return {text::kOutletChangeBusy, NoticeForm::Box};
        case Notice::DeviceMissing:
            return {text::kDeviceMissing, NoticeForm::ErrorBox};
        case Notice::PortOpenFailed:
            // A result longer than the buffer is cut to 191 bytes and a NUL.
            std::snprintf(text, sizeof text, text::kPortOpenFailedFormat, detail.port);
            // The result's std::string copies the local buffer, so the text outlives this call.
            return {text, NoticeForm::ErrorBox};
        case Notice::ChangeNotConfirmed:
            return {text::kOutletSetupFailed, NoticeForm::ErrorBox};
        case Notice::OffKept:
            return {text::kOffKeptBalloon, NoticeForm::WarningBalloon};
        case Notice::LinkLost:
            return {text::kLinkLostBalloon, NoticeForm::WarningBalloon};
        case Notice::LinkBack:
            return {text::kLinkBackBalloon, NoticeForm::InfoBalloon};
        case Notice::AlarmStarted:
            std::snprintf(text, sizeof text, text::kAlarmBalloonFormat, detail.outlet,
                          detail.watts);
            return {text, NoticeForm::WarningBalloon};
    }
    // A value outside the cases gives an empty text in the default form, Box.
    return {};
}

std::string RetryText(Release release) {
    // Preset to the exit ending, which a value outside the cases gets too.
    const char* goOn = text::kGoOnExit;
    switch (release) {
        case Release::Disconnect:
            goOn = text::kGoOnDisconnect;
            break;
        case Release::PortChange:
            goOn = text::kGoOnPortChange;
            break;
        case Release::Exit:
            break;
    }
    return std::string(text::kSwitchOffUnconfirmed) + goOn;
}

}  // namespace mxt
