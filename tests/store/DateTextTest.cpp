#include "store/DateText.h"

#include "TempDir.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace store;

namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

class DateText : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }

    // Builds the locale in the test's own folder, so that the test needs no locale installed
    // on the machine, and makes it the program's locale as setlocale(LC_ALL, "") would.
    bool UseLocale(const std::string& source, const std::string& charmap) {
        const std::string name = source + "." + charmap;
        const std::string command = "localedef -i " + source + " -f " + charmap + " '" +
                                    (locales_ / name).string() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        if (!std::filesystem::exists(locales_ / name)) {
            return false;
        }
        setenv("LOCPATH", locales_.Path().c_str(), 1);
        return std::setlocale(LC_ALL, name.c_str()) != nullptr;
    }

    TempDir locales_;
};

} // namespace

TEST_F(DateText, IsTheShortDateABlankAndTheLongTime) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(DateTimeToStr(At(2001, 3, 4, 14, 5, 9)), "03/04/01 14:05:09");
    EXPECT_EQ(DateTimeToStr(At(2001, 3, 4, 0, 0, 1)), "03/04/01 00:00:01");
    // Midnight to the second leaves the time out.
    EXPECT_EQ(DateTimeToStr(At(2001, 3, 4, 0, 0, 0)), "03/04/01");
    EXPECT_EQ(DateTimeToStr(std::time_t{983628309}), "03/03/01 14:05:09");
    for (const NotesEncoding encoding : {NotesEncoding::Windows1252, NotesEncoding::Utf8}) {
        EXPECT_EQ(DateTimeToStored(std::time_t{983577600}, encoding), "03/03/01");
    }
}

TEST_F(DateText, FollowsTheUsersLocale) {
    if (!UseLocale("de_DE", "UTF-8")) {
        GTEST_SKIP() << "localedef or the de_DE locale source is missing";
    }
    EXPECT_EQ(DateTimeToStr(At(2001, 3, 4, 14, 5, 9)), "04.03.2001 14:05:09");
}

TEST_F(DateText, GivesUtf8WhateverTheLocalesCharacterSet) {
    if (!UseLocale("ja_JP", "EUC-JP")) {
        GTEST_SKIP() << "localedef or the ja_JP locale source is missing";
    }
    EXPECT_EQ(DateTimeToStr(At(2001, 3, 4, 14, 5, 9)),
              "2001\u5E7403\u670804\u65E5 14\u664205\u520609\u79D2");
    // Windows-1252 cannot hold that text: the numeric form stands in; a UTF-8 file holds it.
    EXPECT_EQ(DateTimeToStored(std::time_t{983628309}, NotesEncoding::Windows1252),
              "2001-03-03 14:05:09");
    EXPECT_EQ(DateTimeToStored(std::time_t{983577600}, NotesEncoding::Windows1252), "2001-03-03");
    EXPECT_EQ(DateTimeToStored(std::time_t{983628309}, NotesEncoding::Utf8),
              "2001\u5E7403\u670803\u65E5 14\u664205\u520609\u79D2");
}

// Each real date text of a year, morning and evening, has one of the shapes (days before the
// 10th aside, whose day a format may write with one digit).
void ExpectShapesCoverAYear(const char* locale) {
    const std::vector<std::string> shapes = DateTextShapes();
    for (int day = 0; day < 366; ++day) {
        for (const int seconds : {9 * 3600 + 5 * 60, 23 * 3600 + 59 * 60 + 59}) {
            const std::time_t when = 1704067200 + day * 86400 + seconds; // from 2024-01-01
            std::tm local{};
            localtime_r(&when, &local);
            if (local.tm_mday < 10) {
                continue;
            }
            std::string shape = DateTimeToStr(when);
            for (char& c : shape) {
                if (c >= '0' && c <= '9') {
                    c = '0';
                }
            }
            ASSERT_NE(std::find(shapes.begin(), shapes.end(), shape), shapes.end())
                << locale << ": " << DateTimeToStr(when);
        }
    }
}

TEST_F(DateText, ShapesCoverEveryRealDateText) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    // The C locale's texts differ in their digits only; a four-digit year and the numeric form
    // that stands in for what Windows-1252 cannot hold are real dates too.
    EXPECT_EQ(DateTextShapes(),
              (std::vector<std::string>{"00/00/00 00:00:00", "00/00/0000 00:00:00",
                                        "0000-00-00 00:00:00"}));
    ExpectShapesCoverAYear("C");
    // Morning and evening; the weekday and the month by name, and the time zone's name.
    for (const char* source : {"is_IS", "en_HK"}) {
        if (!UseLocale(source, "UTF-8")) {
            GTEST_SKIP() << "localedef or the " << source << " locale source is missing";
        }
        ExpectShapesCoverAYear(source);
    }
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    ExpectShapesCoverAYear("en_HK in Paris");
}
