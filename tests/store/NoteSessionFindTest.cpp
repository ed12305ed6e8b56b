// Find across all notes through the note session, on real notes files: the texts searched follow
// every change of what the session holds (an edit, a save, a failed save, an addition, a
// removal, a change from outside, another file), and the moves and steps among the rows save
// the note left first.

#include "store/NoteSession.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace store;

namespace {

const std::string kFour = "[Notes]\r\nNotes=1;2;3;4;\r\n"
                          "[1]\r\nSubject=Shopping\r\nDate=d1\r\nNote=bread and milk\r\n"
                          "[2]\r\nSubject=Garage door\r\nDate=d2\r\nNote=call Monday\r\n"
                          "[3]\r\nSubject=Recipes\r\nDate=d3\r\nNote=flour\r\n"
                          "[4]\r\nSubject=Trip\r\nDate=d4\r\nNote=tickets\r\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

class NoteSessionFindTest : public ::testing::Test {
public:
    std::filesystem::path Path() const { return dir_ / "notes.ini"; }
    void Write(const std::string& bytes) const { WriteBytes(Path(), bytes); }
    void OpenAndShow(const std::string& bytes, std::int32_t id = 1) {
        Write(bytes);
        session_.Open(Path(), store::NotesEncoding::Windows1252);
        session_.Show(id);
    }
    std::vector<std::int32_t> Found(std::string_view typed) const {
        return session_.FindNotes(SearchQuery(typed)).rows;
    }

    TempDir dir_;
    NoteSession session_;
    NoteSession::Clock::time_point now_ = NoteSession::Clock::now();
};

using Ids = std::vector<std::int32_t>;

TEST_F(NoteSessionFindTest, WhatIsFoundFollowsEveryChangeOfTheHeldTexts) {
    struct Case {
        const char* name;
        std::function<void(NoteSessionFindTest&)> change;
        Ids found; // for "garage"
    };
    const Case cases[] = {
        {"as opened", [](NoteSessionFindTest&) {}, {2}},
        {"an edit of the note being edited, not yet saved",
         [](NoteSessionFindTest& t) {
             t.session_.Show(3);
             t.session_.Edit(NoteField::Body, "the garage's flour");
         },
         {2, 3}},
        {"an edit that takes the word out",
         [](NoteSessionFindTest& t) {
             t.session_.Show(2);
             t.session_.Edit(NoteField::Subject, "Door");
         },
         {}},
        {"an edit saved, then another note shown",
         [](NoteSessionFindTest& t) {
             t.session_.Show(4);
             t.session_.Edit(NoteField::Subject, "Garage sale");
             ASSERT_TRUE(t.session_.Save(SaveReason::SavePoint, t.now_).saved);
             t.session_.Show(1);
         },
         {2, 4}},
        {"an edit whose save failed stays found",
         [](NoteSessionFindTest& t) {
             t.session_.Show(3);
             t.session_.Edit(NoteField::Body, "garage");
             std::filesystem::remove(t.Path());
             std::filesystem::create_directory(t.Path());
             ASSERT_FALSE(t.session_.Save(SaveReason::SavePoint, t.now_).saved);
         },
         {2, 3}},
        {"an addition",
         [](NoteSessionFindTest& t) {
             Search search = t.session_.FindNotes(SearchQuery("garage"));
             const AddOutcome added = t.session_.Add(0, t.now_);
             ASSERT_EQ(added.kind, AddOutcome::Kind::Added) << added.message;
             // The new note is empty: it matches nothing, and the search ends for it.
             EXPECT_FALSE(t.session_.KeepsSearchAfterAddition(search, added.id));
             EXPECT_EQ(t.session_.List().Count(), 5);
         },
         {2}},
        {"a removal",
         [](NoteSessionFindTest& t) {
             t.session_.Show(2);
             ASSERT_TRUE(t.session_.Remove().removed);
         },
         {}},
        {"a removal before the note found",
         [](NoteSessionFindTest& t) { ASSERT_TRUE(t.session_.Remove().removed); },
         {2}},
        {"a change from outside, read at the next show",
         [](NoteSessionFindTest& t) {
             t.Write(Replaced(Replaced(kFour, "Note=tickets", "Note=garage keys"), "Garage door",
                              "Door"));
             t.session_.Show(3);
         },
         {4}},
        {"another notes file",
         [](NoteSessionFindTest& t) {
             const std::filesystem::path other = t.dir_ / "other.ini";
             WriteBytes(other, "[Notes]\r\nNotes=7;\r\n[7]\r\nSubject=s\r\nNote=garage\r\n");
             t.session_.Open(other, store::NotesEncoding::Windows1252);
         },
         {7}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(Path());
        OpenAndShow(kFour);
        // Searched before the change too: what was folded then must follow it.
        EXPECT_EQ(Found("garage"), Ids({2})) << c.name;
        c.change(*this);
        EXPECT_EQ(Found("garage"), c.found) << c.name;
    }
}

// The session's texts are the notes file's, decoded: Windows-1252 letters fold as typed and a
// pilcrow-coded line break is one blank in a phrase and one position in the editor.
TEST_F(NoteSessionFindTest, TheFilesTextsAreSearchedAsTheEditorsShowThem) {
    OpenAndShow("[Notes]\r\nNotes=1;2;\r\n[1]\r\nSubject=Caf\xE9 \x93Ouest\x94\r\nNote=Caf\xE9 au "
                "lait\xB6\xB6"
                "2nd line\r\n[2]\r\nSubject=Stra\xDF"
                "e\r\nNote=\xC6sop\r\n");
    EXPECT_EQ(session_.PreparedBytes(), 0U); // folded at the first search only
    EXPECT_EQ(Found("cafe"), Ids({1}));
    EXPECT_GT(session_.PreparedBytes(), 0U);
    EXPECT_EQ(Found("strasse"), Ids({2}));
    EXPECT_EQ(Found("AEsop"), Ids({2}));
    EXPECT_EQ(Found("\"lait 2nd\""), Ids({1}));
    EXPECT_EQ(session_.MatchesOf(SearchQuery("\"lait 2nd\""), 1),
              (std::vector<MatchRange>{{NoteField::Body, 8, 16}}));
    // The note being edited is searched as edited: its ranges are the edited text's.
    session_.Edit(NoteField::Body, "x\r\nCaf\xC3\xA9");
    EXPECT_EQ(session_.MatchesOf(SearchQuery("cafe"), 1),
              (std::vector<MatchRange>{{NoteField::Subject, 0, 4}, {NoteField::Body, 2, 6}}));
    EXPECT_TRUE(session_.MatchesOf(SearchQuery("cafe"), 99).empty());
}

TEST_F(NoteSessionFindTest, MovesAndStepsAmongTheRowsSaveTheNoteLeftFirst) {
    OpenAndShow(Replaced(kFour, "Note=tickets", "Note=garage, then the garage"), 2);
    const Search search = session_.FindNotes(SearchQuery("garage"));
    ASSERT_EQ(search.rows, Ids({2, 4}));

    session_.Edit(NoteField::Body, "call Monday!");
    MoveOutcome moved = session_.MoveAmongFound(search, Move::Next, now_);
    EXPECT_TRUE(moved.save.saved);
    EXPECT_EQ(moved.show, 4);
    EXPECT_EQ(IniFile(Path()).ReadString("2", "Note", ""), "call Monday!");
    session_.Show(4);
    EXPECT_EQ(session_.MoveAmongFound(search, Move::Next, now_).show, 2); // wraps
    EXPECT_EQ(session_.MoveAmongFound(search, Move::First, now_).show, 2);
    EXPECT_EQ(session_.MoveAmongFound(search, Move::Last, now_).show, 4);
    // A note that has no row moves to the next row after its slot.
    session_.Show(3);
    EXPECT_EQ(session_.MoveAmongFound(search, Move::Next, now_).show, 4);
    EXPECT_EQ(session_.MoveAmongFound(search, Move::Previous, now_).show, 2);

    // F3 through the second match of note 4, then across to note 2's subject, wrapping.
    session_.Show(4);
    const MatchPlace second{4, NoteField::Body, 17, 23};
    const std::optional<MatchStep> step = session_.StepAmongFound(search, second, true);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->id, 2);
    EXPECT_EQ(step->range, (MatchRange{NoteField::Subject, 0, 6}));
    EXPECT_TRUE(step->wrapped);
    const std::optional<MatchStep> back = session_.StepAmongFound(search, second, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 4);
    EXPECT_EQ(back->range, (MatchRange{NoteField::Body, 0, 6}));
    EXPECT_FALSE(back->wrapped);

    // A save that fails keeps the note on screen.
    session_.Edit(NoteField::Body, "kept");
    std::filesystem::remove(Path());
    std::filesystem::create_directory(Path());
    moved = session_.MoveAmongFound(search, Move::Next, now_);
    EXPECT_FALSE(moved.save.saved);
    EXPECT_FALSE(moved.show);
    EXPECT_EQ(session_.CurrentNote(), 4);
    EXPECT_TRUE(session_.Pending());
    // With no row there is nowhere to go: the note stays.
    moved = session_.MoveAmongFound(Search{SearchQuery("nowhere"), {}}, Move::Next, now_);
    EXPECT_FALSE(moved.show);
    EXPECT_EQ(session_.CurrentNote(), 4);
    EXPECT_TRUE(session_.Pending());
}

} // namespace
