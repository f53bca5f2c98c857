// The program's words for what the strip tells (its notices and
// questions): the Japanese texts of its boxes and balloons.
#pragma once

#include <string>

#include "strip/controller.h"

namespace mxt {

enum class NoticeForm { Box, ErrorBox, WarningBalloon, InfoBalloon };

struct NoticeText {
    std::string text;
    NoticeForm form = NoticeForm::Box;
};

NoticeText TextOf(Notice notice, const NoticeDetail& detail);
// The warning that the outlets may still be on, with what Cancel does.
std::string RetryText(Release release);

}  // namespace mxt
