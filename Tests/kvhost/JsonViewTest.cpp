// JsonView against the parser of the document type: the same texts taken and
// refused, in the same words, and the same values read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Errors.h"
#include "JsonText.h"
#include "JsonView.h"
#include "Text.h"

namespace kvhost {

namespace {

// What reading the text throws, or "" when it is read.
template <typename Read>
std::string ErrorOf(Read read) {
  // InputError is tried first and gives its words as they stand. Any exception of a type not named
  // here passes through to the test that called.
  try {
    read();
  } catch (const InputError& error) {
    return error.what();
  } catch (const std::logic_error& error) {
    // The prefix keeps a logic_error from comparing equal to an InputError of the same words, so a
    // wrong type of exception shows up as a wrong message.
    return std::string("logic: ") + error.what();
  }
  return "";
}

// Building the view is the whole of the reading, so a temporary that is dropped at once is enough
// to get the error. The name x.json is the one ParserError uses, which lets the two messages be
// compared whole.
std::string ViewError(const std::string& text) {
  return ErrorOf([&] { JsonView("x.json", text); });
}

// Gives the words the view is measured against: those of ParseJson when it throws, else those of
// the duplicate key that JsonPlaces finds, else "".
std::string ParserError(const std::string& text) {
  return ErrorOf([&] {
    ParseJson("x.json", text);
    // Reached only when ParseJson has returned, so a fault of syntax wins over a key given twice,
    // even when the key comes earlier in the text.
    if (const JsonPlaces places(text, /*keep=*/false); places.duplicate()) {
      throw InputError(places.DuplicateText("x.json"));
    }
  });
}

TEST(JsonView, TakesAndRefusesWhatTheParserDoesInItsWords) {
  // Exactly kMaxJsonDepth lists, one inside the other, with the innermost empty. The table takes
  // this text as it is and refuses it with one more pair of brackets around it, which pins the
  // limit from both sides.
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  // Rows that hold a NUL pass their length, because a string made from a bare literal would end at
  // the NUL: "[1]\0 x" is 6 units, and without the 6 only "[1]" would be tested.
  const struct {
    std::string text;
    bool refused;
  } cases[] = {
      {"", true},
      {" \n\t\r", true},
      {"\xEF\xBB\xBF[1]", false},
      {"\xEF\xBB[1]", true},
      {"[1] \n", false},
      {"[1] x", true},
      // The parser takes a NUL for the end of the text.
      {std::string("[1]\0 x", 6), false},
      {std::string("[1,\0]", 5), true},
      {std::string("[\"a\0\"]", 6), true},
      {"1 2", true},
      {"null", false},
      {"[true false]", true},
      {"[tru]", true},
      {"[nul", true},
      {"[1,]", true},
      {"[,1]", true},
      {"{\"a\" 1}", true},
      {"{\"a\":}", true},
      {"{,}", true},
      {"{\"a\":1,}", true},
      {"{1:2}", true},
      {"{\"a\":1 \"b\":2}", true},
      {"[01]", true},
      {"[-]", true},
      {"[-01]", true},
      {"[1.]", true},
      {"[1e]", true},
      {"[1e+]", true},
      {"[.5]", true},
      {"[+1]", true},
      {"[-0, 1.5e+3, 2E-2, 0.0]", false},
      {"[1e400]", true},
      {"[-1e400]", true},
      {"[1" + std::string(400, '0') + "]", true},
      {"[1e-400, 123456789012345678901234567890]", false},
      {"[\"a\tb\"]", true},
      {"[\"a\nb\"]", true},
      {"[\"\x7F\"]", false},
      {"[\"\\u00e9\\u00E9\\/\\b\\f\\n\\r\\t\\\"\\\\\"]", false},
      {"[\"\\x\"]", true},
      {"[\"\\u00g0\"]", true},
      {"[\"\\ud800\"]", true},
      {"[\"\\udc00\"]", true},
      {"[\"\\ud800\\u0041\"]", true},
      {"[\"\\ud83d\\ude00\"]", false},
      {"[\"\xC0\xAF\"]", true},
      {"[\"\xC2\"]", true},
      {"[\"\xE0\x9F\xBF\"]", true},
      {"[\"\xED\xA0\x80\"]", true},
      {"[\"\xF4\x90\x80\x80\"]", true},
      {"[\"\xF5\x80\x80\x80\"]", true},
      {"[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"]", false},
      {"[\"no end]", true},
      {"{\"a\":{\"b\":[1,{\"c\":null}],\"d\":{}},\"e\":[]}", false},
      {deepest, false},
      {"[" + deepest + "]", true},
      {"{\"a\":1,\"a\":2}", true},
      {"{\"A\":1,\"\\u0041\":2}", true},
      {"[{\"a\":{\"x\":1},\"b\":{\"x\":1}}]", false},
      // A key given twice before a fault of syntax: the fault is told, as the parser finds it first.
      {"{\"a\":1,\"a\":2,]", true},
  };
  for (const auto& row : cases) {
    const std::string expected = ParserError(row.text);
    EXPECT_EQ(ViewError(row.text), expected) << row.text;
    // The flag is held against the parser's answer, and the line before ties the view to that
    // answer. A change that made both take a bad text, or both refuse a good one, would still fail
    // here.
    EXPECT_EQ(!expected.empty(), row.refused) << row.text;
  }
}

TEST(JsonView, RefusesEveryCutOfADocumentAsTheParserDoes) {
  const std::string text =
      "{\"kind\": [null, true, false, -12, 3.5e-1, \"t\\u00e9xt \\ud83d\\ude00\", \"\xC3\xA9\"], \"o\": {\"k\": [[], {}]}}";
  // The whole text has to be taken first; otherwise the cuts below could be refused for a fault
  // they all share and not for being cut.
  ASSERT_EQ(ViewError(text), "");
  // Runs from the empty text to the text without its last brace. As the document is one object,
  // each such cut is incomplete. Some end inside a literal, a number, an escape, between the
  // halves of a surrogate pair, or after the first byte of a two-byte character.
  for (std::size_t size = 0; size < text.size(); ++size) {
    const std::string cut = text.substr(0, size);
    const std::string error = ViewError(cut);
    EXPECT_EQ(error, ParserError(cut)) << cut;
    EXPECT_NE(error, "") << cut;
  }
}

// The first key that an object gives twice, named by its place, whether the
// object's keys are few (looked through) or many (hashed).
TEST(JsonView, RefusesTheFirstKeyGivenTwice) {
  // Left open on purpose: an object with k0 to k39 and a trailing comma, to which each case adds
  // its last key and the closing brackets.
  std::string many = "{\"list\": [{";
  for (int k = 0; k < 40; ++k) many += "\"k" + std::to_string(k) + "\": " + std::to_string(k) + ", ";
  const std::string cases[] = {
      "[{\"a\": 1, \"b\": {\"c\": 1, \"c\": 2}, \"a\": 3}]",
      many + "\"k39\": 0}]}",
      many + "\"k0\": 0}]}",
      many + "\"k\\u0030\": 0}]}",
  };
  for (const std::string& text : cases) {
    const std::string error = ViewError(text);
    // JsonPlaces can be asked directly, without ParseJson before it, because the syntax of these
    // texts is sound and the repeated key is their only fault.
    EXPECT_EQ(error, JsonPlaces(text, /*keep=*/false).DuplicateText("x.json")) << text;
    EXPECT_NE(error.find("is given twice"), std::string::npos) << error;
  }
  EXPECT_EQ(ViewError(many + "\"k40\": 0}]}"), "") << "forty-one keys, each once";
}

// Each value as the document type reads it: its type, its number in each
// type, its text in UTF-8 and UTF-16.
TEST(JsonView, ReadsEachValueAsTheDocumentTypeDoes) {
  // The long integers sit at the edges of the 64-bit types: 18446744073709551615 is the largest
  // unsigned value and the next number is one past it; -9223372036854775808 is the smallest signed
  // value and the next is one below it.
  const std::string text =
      "[0, -0, 7, 123456789012345678, 18446744073709551615, 18446744073709551616, -9223372036854775808,"
      " -9223372036854775809, 1.5, 1e2, -2.5e-3, true, false, null, \"\", \"plain\", \"\\u00e9t\\u00E9\\n\","
      " \"\\ud83d\\ude00 \xE6\x97\xA5\", \"a\\u0000b\", [1, [2]], {\"k\": 1}]";
  const Json document = ParseJson("x.json", text);
  const JsonView view("x.json", text);
  // Has to stop the test when it fails, since the loop steps through the document by index and a
  // longer view would run past its end.
  ASSERT_EQ(view.root().size(), document.size());
  std::size_t i = 0;
  for (const JsonValue value : view.root()) {
    const Json& expected = document[i++];
    SCOPED_TRACE(expected.dump());
    EXPECT_EQ(value.IsNull(), expected.is_null());
    EXPECT_EQ(value.IsBoolean(), expected.is_boolean());
    EXPECT_EQ(value.IsNumber(), expected.is_number());
    EXPECT_EQ(value.IsInteger(), expected.is_number_integer());
    EXPECT_EQ(value.IsUnsigned(), expected.is_number_unsigned());
    EXPECT_EQ(value.IsString(), expected.is_string());
    EXPECT_EQ(value.IsArray(), expected.is_array());
    EXPECT_EQ(value.IsObject(), expected.is_object());
    if (expected.is_number()) {
      EXPECT_EQ(value.AsDouble(), expected.get<double>());
      // Integers are read both ways whatever their sign, so the view must also agree where the
      // value does not fit the type asked for, such as 18446744073709551615 read as signed.
      if (expected.is_number_integer()) {
        EXPECT_EQ(value.AsUnsigned(), expected.get<std::uint64_t>());
        EXPECT_EQ(value.AsSigned(), expected.get<std::int64_t>());
      }
    }
    if (expected.is_boolean()) {
      EXPECT_EQ(value.AsBoolean(), expected.get<bool>());
    }
    if (expected.is_string()) {
      EXPECT_EQ(value.Text(), expected.get<std::string>());
      EXPECT_EQ(value.Utf16Text(), Utf16(expected.get<std::string>()));
      EXPECT_TRUE(value.Is(expected.get<std::string>()));
      EXPECT_FALSE(value.Is(expected.get<std::string>() + "x"));
    }
    if (expected.is_array() || expected.is_object()) {
      EXPECT_EQ(value.size(), expected.size());
    }
  }
}

// A scenario is read as a document made from the view: the parser's, member for member.
TEST(JsonView, MakesTheParsersDocument) {
  const std::string text =
      "{\"b\": [0, -0, 18446744073709551616, 1.5, true, null, \"\\u00e9\"], \"a\": {\"z\": {}, \"y\": []}, \"\": 1}";
  // The view is a temporary that is gone after this statement, so the document must hold its
  // values itself to be read below.
  const Json document = JsonView("x.json", text).root().Document();
  // Comparing the dumps also compares the order of the members: b, a and the empty key are not in
  // sorted order, so a document that sorted them would differ.
  EXPECT_EQ(document.dump(), ParseJson("x.json", text).dump());
  EXPECT_EQ(document.begin().key(), "b") << "members in the order given";
  EXPECT_TRUE(document["b"][1].is_number_integer() && !document["b"][1].is_number_unsigned()) << "-0 is signed";
  // 18446744073709551616 is one more than an unsigned 64-bit integer can hold, so it becomes a
  // floating-point number.
  EXPECT_TRUE(document["b"][2].is_number_float());
}

// Lists of small numbers only are held packed, the others as nodes: each is
// read alike, element for element, as the parser reads it.
TEST(JsonView, ReadsListsOfSmallNumbersAsTheParserDoes) {
  // The rows go from one digit to nine and ten, and put a sign, a fraction, an exponent, a string
  // or a list beside a small number, so that one element decides how its whole list is held.
  const std::string texts[] = {
      "[0,1,22,333]",
      "[ 7 , 8 ]",
      "[123456789, 999999999]",
      "[1234567890]",
      "[1,-2]",
      "[1,2.5]",
      "[1,\"a\"]",
      "[[0,1],[2,3],[],[4]]",
      "[1,[2],3]",
      "[0, 1e1]",
      "{\"c\": [[0, 1]], \"d\": [5]}",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Json document = ParseJson("x.json", text);
    const JsonView view("x.json", text);
    EXPECT_EQ(view.root().Document().dump(), document.dump());
    // The row that is an object is compared by its dump alone, since walking an object gives no
    // elements.
    if (!document.is_array()) continue;
    ASSERT_EQ(view.root().size(), document.size());
    std::size_t i = 0;
    for (const JsonValue value : view.root()) {
      const Json& expected = document[i++];
      EXPECT_EQ(value.IsUnsigned(), expected.is_number_unsigned());
      EXPECT_EQ(value.IsArray(), expected.is_array());
      if (expected.is_number_unsigned()) {
        EXPECT_EQ(value.AsUnsigned(), expected.get<std::uint64_t>());
        EXPECT_EQ(value.AsDouble(), expected.get<double>());
        EXPECT_EQ(value.Text(), expected.dump()) << "a number's text is its digits";
        EXPECT_TRUE(value.Is(expected.dump()));
        // Questions meant for other types get a plain answer from a number, false, zero or an
        // empty range, and do not throw.
        EXPECT_FALSE(value.AsBoolean());
        EXPECT_EQ(value.size(), 0u);
        EXPECT_FALSE(value.begin() != value.end()) << "a number has no elements";
      }
    }
  }
}

TEST(JsonView, FindsMembersByTheirDecodedKeys) {
  const std::string text = "{\"a\": 1, \"\\u0062\": [2, 3], \"c\": {\"a\": \"inner\"}, \"\": null}";
  const JsonView view("x.json", text);
  const JsonValue root = view.root();
  // Asserted before the result is used, because a key that is not found gives nothing to
  // dereference.
  ASSERT_TRUE(root.Find("a"));
  EXPECT_EQ(root.Find("a")->AsUnsigned(), 1u);
  ASSERT_TRUE(root.Find("b"));
  std::vector<std::uint64_t> elements;
  const JsonValue list = *root.Find("b");
  for (const JsonValue element : list) elements.push_back(element.AsUnsigned());
  EXPECT_EQ(elements, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(root.Find("c")->Find("a")->Text(), "inner") << "a member of the inner object, not the outer's";
  EXPECT_TRUE(root.Find("")->IsNull());
  EXPECT_FALSE(root.Find("d"));
  EXPECT_FALSE(root.Find("a")->Find("a")) << "a number has no members";
  constexpr std::string_view kKeys[] = {"c", "b", "d", "a"};
  // Filled with root beforehand, so an entry that is empty afterwards was emptied by FindEach and
  // not merely left alone. The keys are out of the document's order, and each result must land at
  // its own key's index.
  std::optional<JsonValue> found[4] = {root, root, root, root};
  root.FindEach(kKeys, found);
  EXPECT_TRUE(found[0] && found[0]->IsObject());
  EXPECT_TRUE(found[1] && found[1]->IsArray()) << "a key with an escape";
  EXPECT_FALSE(found[2]) << "a key the object lacks is emptied";
  EXPECT_TRUE(found[3] && found[3]->AsUnsigned() == 1u);
  root.Find("a")->FindEach(kKeys, found);
  EXPECT_FALSE(found[0] || found[1] || found[3]) << "a number has no members";
  std::size_t count = 0;
  for ([[maybe_unused]] const JsonValue member : root) ++count;
  EXPECT_EQ(count, 0u) << "an object's members are not its elements";
}

}  // namespace

}  // namespace kvhost
