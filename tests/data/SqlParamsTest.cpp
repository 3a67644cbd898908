/*
 * Checks how SqlParams turns :name placeholders into $n positions while leaving quoted literals,
 * quoted identifiers, comments and :: casts untouched. It also checks that bound QVariant values
 * become optional text, and that wrong combinations of bindings are refused with
 * std::invalid_argument.
 */
#include "data/SqlParams.h"

#include <gtest/gtest.h>

using namespace orv;

namespace {

TEST(SqlParams, NamedParametersBecomePositionalOutsideLiteralsAndCasts) {
    SqlParams p;
    // Names match without regard to case: :value and :Value share $1. Each distinct name gets one
    // slot, numbered in order of first use.
    p.bind("value", "san%").bind("date", QDate(2024, 3, 1));
    const auto prepared =
        p.prepare("SELECT to_char(att_date, 'hh:mi:ss am') FROM t WHERE (a ilike :value or b ilike :Value) "
                  "and x = EXTRACT(month from :date::date) and y = ':nope' and \"q:col\" = 1 -- :comment\n");
    EXPECT_EQ(prepared.sql,
              "SELECT to_char(att_date, 'hh:mi:ss am') FROM t WHERE (a ilike $1 or b ilike $1) "
              "and x = EXTRACT(month from $2::date) and y = ':nope' and \"q:col\" = 1 -- :comment\n");
    ASSERT_EQ(prepared.values.size(), 2u);
    EXPECT_EQ(prepared.values[0], "san%");
    // A QDate is sent as ISO date text.
    EXPECT_EQ(prepared.values[1], "2024-03-01");
}

TEST(SqlParams, UnsetParametersAreNull) {
    // Names that were never bound still get slots, with absent values, which means SQL NULL.
    const auto prepared = SqlParams().prepare("SELECT :value, :other");
    ASSERT_EQ(prepared.values.size(), 2u);
    EXPECT_FALSE(prepared.values[0].has_value());
    EXPECT_FALSE(prepared.values[1].has_value());
}

TEST(SqlParams, ValuesTravelAsText) {
    struct Case {
        QVariant value;
        std::optional<std::string> text;
    };
    // An empty QVariant gives no text (NULL), a quote passes through unescaped, and a QByteArray
    // becomes \x followed by hex digits.
    const Case cases[] = {
        {QVariant(), std::nullopt},
        {QString("O'Brien"), "O'Brien"},
        {42, "42"},
        {QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2)), "2024-03-07 09:05:02"},
        {QByteArray("\x01\xff", 2), "\\x01ff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlParams::toText(c.value), c.text) << c.value.toString().toStdString();
}

TEST(SqlParams, MixingNamedAndPositionalOrBindingAnUnusedNameIsRefused) {
    SqlParams mixed;
    mixed.bind("a", 1).add(2);
    // Named and positional parameters in one statement are refused.
    EXPECT_THROW(mixed.prepare("SELECT :a, $1"), std::invalid_argument);
    // A misspelt name would otherwise leave :value NULL without a word.
    SqlParams misspelt;
    misspelt.bind("valeu", 1);
    // Binding a name the SQL never uses is refused. The check ignores case, as the next line
    // shows.
    EXPECT_THROW(misspelt.prepare("SELECT :value"), std::invalid_argument);
    EXPECT_NO_THROW(SqlParams().bind("VALUE", 1).prepare("SELECT :value"));
}

} // namespace
