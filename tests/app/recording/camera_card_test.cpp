// The camera card's geometry and pointer state: its first place and how it keeps it across size
// and display changes, the handles' hit test and the edge zone, clicks, moves and proportional
// resizes inside the display's bounds, the settings button, presses near the card, the window
// frame around it and the part of the camera picture it shows.
#include "recording/camera_card.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lq::recording {
namespace {

using namespace std::chrono_literals;
using Clock = CameraCard::Clock;

constexpr CardRect kFullHd{0, 0, 1920, 1080};

void expect_card(const CameraCard& card, const CardRect& expected, const std::string& name) {
  ASSERT_TRUE(card.card()) << name;
  EXPECT_NEAR(card.card()->x, expected.x, 0.01) << name;
  EXPECT_NEAR(card.card()->y, expected.y, 0.01) << name;
  EXPECT_NEAR(card.card()->width, expected.width, 0.01) << name;
  EXPECT_NEAR(card.card()->height, expected.height, 0.01) << name;
}

// A 256 x 144 card placed on a full HD display without panels: at (1648, 920).
CameraCard placed_card(double corner_radius = 8, OverlayShape shape = OverlayShape::kRectangle,
                       double scale = 1) {
  CameraCard card;
  card.set_look(shape, corner_radius, false);
  card.place(1, kFullHd, kFullHd, scale, 256, 144);
  return card;
}

// A press and release at one point, `held` apart.
CardReaction click(CameraCard& card, double x, double y, std::chrono::milliseconds held) {
  const auto at = Clock::now();
  card.press(x, y, at);
  return card.release(std::pair{x, y}, at + held);
}

TEST(CameraCard, FirstPlaceIsTheWorkAreasBottomRightCorner) {
  struct Case {
    std::string name;
    CardRect display;
    CardRect work_area;
    double scale;
    double width, height;
    CardRect card;
  };
  const std::vector<Case> cases = {
      {"full HD above a 40-pixel panel",
       kFullHd,
       {0, 0, 1920, 1040},
       1,
       256,
       144,
       {1648, 880, 256, 144}},
      {"the same at scale 1.5", kFullHd, {0, 0, 1920, 1040}, 1.5, 256, 144, {1512, 800, 384, 216}},
      {"1280 x 720 without panels",
       {0, 0, 1280, 720},
       {0, 0, 1280, 720},
       1,
       256,
       144,
       {1008, 560, 256, 144}},
      {"too large: shrunk with its aspect ratio",
       kFullHd,
       {0, 0, 1920, 1040},
       1,
       2000,
       1125,
       {16, 16, 1863.1111, 1048}},
  };
  for (const auto& c : cases) {
    CameraCard card;
    EXPECT_TRUE(card.place(1, c.display, c.work_area, c.scale, c.width, c.height)) << c.name;
    expect_card(card, c.card, c.name);
  }
}

TEST(CameraCard, KeepsItsRelativePlaceAcrossSizesAndDisplays) {
  CameraCard card = placed_card();
  // Within one logical pixel the card stays; two more re-place it in its corner.
  EXPECT_FALSE(card.place(1, kFullHd, kFullHd, 1, 257, 144));
  expect_card(card, {1648, 920, 256, 144}, "one pixel wider");
  EXPECT_TRUE(card.place(1, kFullHd, kFullHd, 1, 258, 145.5));
  expect_card(card, {1646, 918.5, 258, 145.5}, "two pixels wider");
  // Another display to the right: the corner of the old bounds is the corner of the new ones.
  const CardRect right{1920, 0, 1280, 720};
  EXPECT_TRUE(card.place(2, right, right, 1, 258, 145.5));
  expect_card(card, {3200 - 16 - 258, 720 - 16 - 145.5, 258, 145.5}, "on the second display");
  ASSERT_TRUE(card.layout());
  EXPECT_EQ(card.layout()->display_x, 1920);
  EXPECT_EQ(card.layout()->display_width, 1280);
  EXPECT_EQ(card.layout()->corner_radius, 8);

  // A new size while the card is being dragged waits for the drag to end.
  card.press(3000, 600, Clock::now());
  card.move(2900, 500);
  ASSERT_EQ(card.drag(), CameraCard::Drag::kMoving);
  const CardRect dragged = *card.card();
  EXPECT_FALSE(card.place(2, right, right, 1, 400, 225));
  EXPECT_EQ(*card.card(), dragged);
}

TEST(CameraCard, TheEdgeZoneShowsTheHandles) {
  struct Case {
    std::string name;
    double x, y;
    bool shown;
  };
  // The card is (1648, 920, 256, 144).
  const std::vector<Case> cases = {
      {"15.9 inside the left edge", 1648 + 15.9, 990, true},
      {"16 inside the left edge", 1648 + 16, 990, false},
      {"16 inside the right edge", 1904 - 16, 990, true},
      {"16 inside the bottom edge", 1700, 1064 - 16, true},
      {"the middle", 1776, 992, false},
      {"outside", 1600, 992, false},
  };
  for (const auto& c : cases) {
    CameraCard card = placed_card();
    card.move(c.x, c.y);
    EXPECT_EQ(card.handles_shown(), c.shown) << c.name;
  }
}

TEST(CameraCard, HandlesAreHitOnlyWhileTheyShowAndCornersOnlyOnSquareCorners) {
  struct Case {
    std::string name;
    double corner_radius;
    OverlayShape shape;
    double x, y;
    std::optional<int> handle;
  };
  const std::vector<Case> cases = {
      {"rounded: no corner", 8, OverlayShape::kRectangle, 1648, 920, std::nullopt},
      {"rounded: the top pill", 8, OverlayShape::kRectangle, 1776, 920, 1},
      {"square corners: top-left", 0, OverlayShape::kRectangle, 1648 + 11, 920 - 12, 0},
      {"square corners: bottom-right", 0, OverlayShape::kRectangle, 1904, 1064, 4},
      {"just past the top-left box", 0, OverlayShape::kRectangle, 1648 + 12, 920, std::nullopt},
      {"a circle: no corner", 0, OverlayShape::kCircle, 1648, 920, std::nullopt},
      {"a circle: the left pill", 0, OverlayShape::kCircle, 1648, 992, 7},
  };
  for (const auto& c : cases) {
    CameraCard card = placed_card(c.corner_radius, c.shape);
    EXPECT_EQ(card.hit_test_card_handle(c.x, c.y), std::nullopt) << c.name << ": not selected";
    click(card, 1776, 992, 100ms);
    ASSERT_TRUE(card.selected()) << c.name;
    EXPECT_EQ(card.hit_test_card_handle(c.x, c.y), c.handle) << c.name;
  }
}

TEST(CameraCard, AShortClickSelectsAndAPressThatMovesDragsTheCard) {
  CameraCard card = placed_card();
  EXPECT_FALSE(click(card, 1776, 992, 399ms).resized_to);
  EXPECT_TRUE(card.selected());
  EXPECT_TRUE(card.handles_shown());
  CameraCard held = placed_card();
  click(held, 1776, 992, 400ms);
  EXPECT_FALSE(held.selected());

  // 3 pixels do not start a move; 4 do, and the card follows the pointer, deselected.
  card.press(1776, 992, Clock::now());
  EXPECT_FALSE(card.move(1779, 992).moved);
  EXPECT_EQ(card.drag(), CameraCard::Drag::kPressed);
  const CardReaction step = card.move(1776, 988);
  EXPECT_TRUE(step.moved);
  EXPECT_FALSE(card.selected());
  EXPECT_FALSE(card.handles_shown());
  expect_card(card, {1648, 916, 256, 144}, "moved up by 4");
  // It stops 16 pixels from the display's edges.
  card.move(-2000, -2000);
  expect_card(card, {16, 16, 256, 144}, "pushed past the top-left");
  card.move(5000, 5000);
  expect_card(card, {1648, 920, 256, 144}, "pushed past the bottom-right");
  const CardReaction released = card.release(std::pair{5000.0, 5000.0}, Clock::now());
  EXPECT_FALSE(released.resized_to);
  EXPECT_FALSE(released.settings_clicked);
  EXPECT_FALSE(card.selected());
}

TEST(CameraCard, AResizeKeepsTheProportionsAndTheOppositePoint) {
  struct Case {
    std::string name;
    double corner_radius;
    OverlayShape shape;
    double scale;
    double from_x, from_y, dx, dy;
    CardRect card;
    double percent;
  };
  // Cards of 256 x 144 (168 x 168 for squares) placed at the bottom-right of full HD.
  const double f = 1 + 25600.0 / 86272;
  const double k = 1048.0 / 144;  // as high as the bounds allow
  const std::vector<Case> cases = {
      {"top-left corner outwards by 100",
       0,
       OverlayShape::kRectangle,
       1,
       1648,
       920,
       -100,
       0,
       {1904 - 256 * f, 1064 - 144 * f, 256 * f, 144 * f},
       256 * f / 256 * 100},
      {"left edge far inwards: 128 wide at least",
       8,
       OverlayShape::kRectangle,
       1,
       1648,
       992,
       500,
       0,
       {1904 - 128, 992 - 36, 128, 72},
       50},
      {"at scale 2: 256 wide at least",
       8,
       OverlayShape::kRectangle,
       2,
       1376,
       904,
       500,
       0,
       {1632, 832, 256, 144},
       50},
      {"a square's top edge far inwards: 84 at least",
       8,
       OverlayShape::kSquare,
       1,
       1820,
       896,
       0,
       500,
       {1820 - 42, 1064 - 84, 84, 84},
       50},
      {"left edge outwards past the display: held by the bounds",
       8,
       OverlayShape::kRectangle,
       1,
       1648,
       992,
       -5000,
       0,
       {1904 - 256 * k, 16, 256 * k, 1048},
       k * 100},
  };
  for (const auto& c : cases) {
    CameraCard card;
    card.set_look(c.shape, c.corner_radius, false);
    const bool square = c.shape != OverlayShape::kRectangle;
    card.place(1, kFullHd, kFullHd, c.scale, square ? 168 : 256, square ? 168 : 144);
    card.move(c.from_x, c.from_y);
    ASSERT_TRUE(card.handles_shown()) << c.name;
    card.press(c.from_x, c.from_y, Clock::now());
    ASSERT_EQ(card.drag(), CameraCard::Drag::kResizing) << c.name;
    card.move(c.from_x + c.dx, c.from_y + c.dy);
    expect_card(card, c.card, c.name);
    const CardReaction ended = card.release(std::nullopt, Clock::now());
    ASSERT_TRUE(ended.resized_to) << c.name;
    EXPECT_NEAR(*ended.resized_to, c.percent, 0.01) << c.name;
  }
}

TEST(CameraCard, SizePercentOfAFinishedResize) {
  EXPECT_NEAR(size_percent(300, 1, OverlayShape::kSquare), 178.5714, 1e-4);
  EXPECT_EQ(size_percent(300, 1, OverlayShape::kRectangle), 117.1875);
  EXPECT_EQ(size_percent(600, 2, OverlayShape::kRectangle), 117.1875);
  EXPECT_EQ(size_percent(80, 1, OverlayShape::kCircle), 50);
  EXPECT_EQ(size_percent(100000, 1, OverlayShape::kRectangle), 1000);
  EXPECT_EQ(size_percent(std::nan(""), 1, OverlayShape::kRectangle), 100);
}

TEST(CameraCard, TheSettingsButtonAnswersAPressReleasedOnIt) {
  EXPECT_EQ(settings_button_rect({0, 0, 256, 144}, 1, 0).x, 218);
  EXPECT_EQ(settings_button_rect({0, 0, 256, 144}, 1, 0).y, 10);
  const ButtonSquare rounded = settings_button_rect({0, 0, 256, 144}, 1, 8);
  EXPECT_NEAR(rounded.x, 217.5548, 1e-4);
  EXPECT_NEAR(rounded.y, 10.4452, 1e-4);
  EXPECT_EQ(rounded.size, 28);

  // On the card (1648, 920, 256, 144) the button's middle is near (1879.5, 944.4).
  CameraCard card = placed_card();
  EXPECT_EQ(card.cursor(1879, 944), CardCursor::kMove);  // not hovered yet: no button
  card.move(1879, 944);
  EXPECT_TRUE(card.button_shown());
  EXPECT_EQ(card.cursor(1879, 944), CardCursor::kHand);
  EXPECT_TRUE(click(card, 1879, 944, 1000ms).settings_clicked);
  EXPECT_FALSE(card.selected());
  card.press(1879, 944, Clock::now());
  EXPECT_EQ(card.drag(), CameraCard::Drag::kSettingsPressed);
  EXPECT_FALSE(card.release(std::pair{1700.0, 1000.0}, Clock::now()).settings_clicked);
  // Leaving the card hides the button and the handles.
  card.move(1650, 1000);
  EXPECT_TRUE(card.handles_shown());
  EXPECT_TRUE(card.leave().redraw);
  EXPECT_FALSE(card.button_shown());
  EXPECT_FALSE(card.handles_shown());
}

TEST(CameraCard, CursorsAndPressesNearTheCard) {
  CameraCard card = placed_card(0);
  click(card, 1776, 992, 10ms);
  EXPECT_EQ(card.cursor(1648, 920), CardCursor::kResizeNwse);
  EXPECT_EQ(card.cursor(1776, 920), CardCursor::kResizeNs);
  EXPECT_EQ(card.cursor(1904, 920), CardCursor::kResizeNesw);
  EXPECT_EQ(card.cursor(1904, 992), CardCursor::kResizeWe);
  EXPECT_EQ(card.cursor(1776, 992), CardCursor::kMove);
  EXPECT_EQ(card.cursor(1000, 500), CardCursor::kArrow);
  // Within 12 pixels of the card a press is on it; further away it deselects.
  EXPECT_TRUE(card.near_card(1636, 992));
  EXPECT_FALSE(card.near_card(1635, 992));
  EXPECT_TRUE(card.near_card(1915, 992));
  EXPECT_FALSE(card.near_card(1916, 992));
  EXPECT_TRUE(card.deselect().redraw);
  EXPECT_FALSE(card.selected());
  // Settings that hide the card end everything.
  click(card, 1776, 992, 10ms);
  card.press(1776, 992, Clock::now());
  card.hide();
  EXPECT_EQ(card.drag(), CameraCard::Drag::kIdle);
  EXPECT_FALSE(card.selected());
}

TEST(CameraCard, TheFrameAroundTheCard) {
  EXPECT_EQ(card_frame({50.5, 20, 100, 100}, 1), (CardFrame{36, 6, 129, 128}));
  EXPECT_EQ(card_frame({1008, 560, 256, 144}, 1), (CardFrame{994, 546, 284, 172}));
  EXPECT_EQ(card_frame({100, 100, 384, 216}, 1.5), (CardFrame{79, 79, 426, 258}));
  EXPECT_EQ(card_frame({std::nan(""), 0, 10, 10}, 1).left, 0);
}

TEST(CameraCard, ThePartOfThePictureTheCardShows) {
  struct Case {
    std::string name;
    std::uint32_t width, height;
    std::optional<CardCrop> crop;
    double card_width, card_height;
    PictureCut cut;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {"1280 x 720 in a square: its middle",
       1280,
       720,
       std::nullopt,
       144,
       144,
       {280, 0, 720, 720, 144, 144, 0, 0, 144, 144}},
      {"a crop without width: the whole picture",
       1280,
       720,
       CardCrop{0.1, 0.1, 0, 0.5},
       256,
       144,
       {0, 0, 1280, 720, 256, 144, 0, 0, 256, 144}},
      {"a crop that is not a number: the whole picture",
       1280,
       720,
       CardCrop{nan, 0, 1, 1},
       256,
       144,
       {0, 0, 1280, 720, 256, 144, 0, 0, 256, 144}},
      {"the middle half across, cut to 2:1",
       1280,
       720,
       CardCrop{0.25, 0, 0.5, 1},
       256,
       128,
       {320, 200, 640, 320, 256, 128, 0, 0, 256, 128}},
      {"a small picture is never enlarged",
       160,
       90,
       std::nullopt,
       512,
       288,
       {0, 0, 160, 90, 160, 90, 0, 0, 160, 90}},
  };
  for (const auto& c : cases) {
    const auto cut = picture_cut(c.width, c.height, c.crop, c.card_width, c.card_height);
    ASSERT_TRUE(cut) << c.name;
    EXPECT_EQ(*cut, c.cut) << c.name;
  }
  EXPECT_FALSE(picture_cut(0, 720, std::nullopt, 256, 144));
}

}  // namespace
}  // namespace lq::recording
