#include "popnum/popnum.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "brannock_rules/number_text.h"

namespace brannock {
namespace {

// The live numbers, in slot order, as parallel arrays with a count, so that
// an empty ring costs a test and a full one is stepped two numbers at a time.
struct popnum_ring {
    alignas(16) double progress[popnum_capacity];  // 0 when created, removed on reaching 100
    engine_panel* panel[popnum_capacity];
    std::uint8_t slot[popnum_capacity];  // the ring slot each live number holds
    int live;
    int position;  // the slot the next number takes
};

popnum_ring ring;

// The engine reads the panel's text during pan_create, so one buffer serves
// every number. The longest text (the critical look showing -2097152) has 139
// characters.
char definition[260];

// The two looks' definition texts, split where the number goes. The critical
// look puts a splash bitmap behind the digits and uses its own font.
constexpr char normal_head[] = "digits = -40,0,6,small_font,1,";
constexpr char critical_head[] = "bmap = critical_splat_img;digits = -40,0,6,critical_font,1,";
constexpr char tail[] = ";layer = 50;flags = d3d,refresh,overlay,transparent,visible;alpha = 100;";

constexpr var panel_layer = int_to_var(50);

// A number is gone once twice its accumulated time step reaches 100.
constexpr double end_of_life = 100.0;

// Adds raw var values in 32-bit arithmetic: a position far off screen wraps
// instead of overflowing.
constexpr var wrapping_add(var a, var b) {
    return static_cast<var>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Copies text to out, never past end; returns where the text now ends.
char* append(char* out, char* end, const char* text) {
    while (*text != '\0' && out != end) *out++ = *text++;
    return out;
}

// The buffer's last byte is never written, so the text always keeps the zero
// that ends it.
void write_definition(const char* head, int number) {
    char* const end = definition + sizeof definition - 1;
    char number_text[number_text_room + 1];
    *whole_text(number, number_text) = '\0';
    char* out = append(definition, end, head);
    out = append(out, end, number_text);
    append(out, end, tail);
}

// Takes entry i out of the list; the entries after it move up.
void erase(int i) {
    const int last = ring.live - 1;
    for (; i < last; ++i) {
        ring.progress[i] = ring.progress[i + 1];
        ring.panel[i] = ring.panel[i + 1];
        ring.slot[i] = ring.slot[i + 1];
    }
    ring.live = last;
}

// A new number at entry i; the entries from i on move down.
void insert(int i, engine_panel* panel, int slot) {
    for (int j = ring.live; j > i; --j) {
        ring.progress[j] = ring.progress[j - 1];
        ring.panel[j] = ring.panel[j - 1];
        ring.slot[j] = ring.slot[j - 1];
    }
    ring.progress[i] = 0.0;
    ring.panel[i] = panel;
    ring.slot[i] = static_cast<std::uint8_t>(slot);
    ++ring.live;
}

// Drops the numbers that reached the end of their life in a step (their
// panels are already removed), keeping the others in slot order.
void drop_ended() {
    int kept = 0;
    for (int i = 0; i < ring.live; ++i) {
        if (!(ring.progress[i] < end_of_life)) continue;
        ring.progress[kept] = ring.progress[i];
        ring.panel[kept] = ring.panel[i];
        ring.slot[kept] = ring.slot[i];
        ++kept;
    }
    ring.live = kept;
}

// One number's frame step, one operation at a time as the rule gives it;
// true when the number reached the end of its life and its panel is gone.
bool step_one(int i, double t, double s) {
    engine_panel* const panel = ring.panel[i];
    // Rise: faster as the number ages, by the progress before this step.
    const double d = t * (ring.progress[i] / 20.0) * -1024.0;
    panel_set_y(panel, wrapping_add(panel_y(panel), truncate_to_int(d)));
    ring.progress[i] = ring.progress[i] + s;
    if (ring.progress[i] < end_of_life) {
        panel_set_alpha(panel, truncate_to_int((100.0 - ring.progress[i]) * 1024.0));
        return false;
    }
    // Removed without a last fade: alpha never reaches 0 on screen.
    pan_remove(panel);
    return true;
}

// Numbers i to i + count - 1 one at a time; true when any of them ended.
[[gnu::noinline]] bool step_slowly(int i, int count, double t, double s) {
    bool ended = false;
    for (const int last = i + count; i < last; ++i) ended |= step_one(i, t, s);
    return ended;
}

}  // namespace

void popnum_clear() {
    // A number still on screen would otherwise stay frozen there: nothing
    // would raise, fade or remove it.
    for (int i = 0; i < ring.live; ++i) pan_remove(ring.panel[i]);
    ring.live = 0;
}

void popnum_show(bool critical, var pair_value, var screen_x, var screen_y, int number) {
    std::memset(definition, 0, sizeof definition);
    write_definition(critical ? critical_head : normal_head, number);

    const int slot = ring.position;
    int at = 0;  // where the new number goes to keep the list in slot order
    while (at < ring.live && ring.slot[at] < slot) ++at;
    // A number still on screen in the slot taken again would stay frozen.
    if (at < ring.live && ring.slot[at] == slot) {
        pan_remove(ring.panel[at]);
        erase(at);
    }
    // An engine that gives no panel (or is not bound yet) leaves the slot
    // empty: a live number without a panel would be written through by every
    // frame step.
    engine_panel* const panel = pan_create(definition, panel_layer);
    if (panel != nullptr) {
        insert(at, panel, slot);
        panel_set_position(panel, screen_x, screen_y);
        panel_set_pair(panel, pair_value);
    }
    // The ring moves on whether or not a panel came back: which slot a number
    // takes depends only on how many numbers were asked for before it.
    ring.position = (slot + 1) % popnum_capacity;
}

// Two numbers at a time in the two lanes of packed doubles. Each lane is the
// very operation the rule names, so every result is bit for bit that of
// step_one. The hardware's truncation answers 0x80000000 for every real it
// cannot hold, and an alpha of 1 or more shows that the number lives on;
// any other pair is stepped again by step_one from its old progress, which
// gives the saturating truncation and the removal. Panels are written, and
// removed, in slot order.
void popnum_step(var time_step) {
    const int live = ring.live;
    if (live == 0) return;
    // Twice the step is doubled on the raw value, in 32 bits: a step of 2^30
    // raw or more wraps negative (unsigned, so defined) and numbers then grow
    // younger instead of vanishing.
    const double t = var_to_float(time_step);
    const double s = var_to_float(static_cast<var>(static_cast<std::uint32_t>(time_step) * 2u));
    const __m128d step = _mm_set1_pd(t);
    const __m128d twice_step = _mm_set1_pd(s);
    const __m128d twenty = _mm_set1_pd(20.0);
    const __m128d rise_scale = _mm_set1_pd(-1024.0);
    const __m128d end = _mm_set1_pd(end_of_life);
    const __m128d fade_scale = _mm_set1_pd(1024.0);
    // The two rises must be above INT32_MIN, the two alphas above 0.
    const __m128i fit_above = _mm_set_epi32(0, 0, INT32_MIN, INT32_MIN);
    bool any_ended = false;
    double* progress = ring.progress;
    engine_panel* const* panel = ring.panel;
    const double* const pairs_end = ring.progress + (live & ~1);
    for (; progress != pairs_end; progress += 2, panel += 2) {
        const __m128d before = _mm_load_pd(progress);
        const __m128d rise = _mm_mul_pd(_mm_mul_pd(step, _mm_div_pd(before, twenty)), rise_scale);
        const __m128d after = _mm_add_pd(before, twice_step);
        const __m128d fade = _mm_mul_pd(_mm_sub_pd(end, after), fade_scale);
        const __m128i whole = _mm_unpacklo_epi64(_mm_cvttpd_epi32(rise), _mm_cvttpd_epi32(fade));
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(whole, fit_above)) != 0xFFFF) {
            any_ended |= step_slowly(static_cast<int>(progress - ring.progress), 2, t, s);
            continue;
        }
        _mm_store_pd(progress, after);
        std::int32_t w[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), whole);
        // Both read before either is written: a panel's bytes could be anything's.
        engine_panel* const first = panel[0];
        engine_panel* const second = panel[1];
        panel_set_y(first, wrapping_add(panel_y(first), w[0]));
        panel_set_alpha(first, w[2]);
        panel_set_y(second, wrapping_add(panel_y(second), w[1]));
        panel_set_alpha(second, w[3]);
    }
    const int i = live & ~1;
    if (i < live) any_ended |= step_slowly(i, 1, t, s);
    if (any_ended) drop_ended();
}

}  // namespace brannock
