// Optimizer cost values on logarithms, with their floor and panic lines.
#include "sqlclient/internal/cost.h"

#include <math.h>

#include "sqlclient/internal/msg_log.h"

namespace vxsql {

namespace {

constexpr int kCostManager = 25;  // "COST"
constexpr double kExpLimit = 709.782713;  // above it e^x is not finite
// Serves both as the smallest quantity that still has a logarithm of its own and as the tolerance
// when two logarithms are compared.
constexpr double kTiny = 1e-6;

double floored(double v) { return v < kCostFloor ? kCostFloor : v; }

// ln x of a quantity, or the floor (with the panic line when ln x is not
// finite).
zm_log_t quantity(double x, const char *who) {
  // Zero, negative and tiny quantities get the floor quietly; the panic line is left for inputs
  // such as infinity or NaN, which pass this test.
  if (x <= kTiny) return zm_log_t();
  const double l = log(x);
  if (!isfinite(l)) {
    log_panic_err(kCostManager, who, "1", -20052);
    return zm_log_t();
  }
  return zm_log_t(l, true);
}

}  // namespace

zm_log_t::zm_log_t(double x, bool is_log) {
  // is_log tells that x is a logarithm already; otherwise x is a plain quantity, and tiny ones
  // never reach log().
  if (is_log) v_ = floored(x);
  else v_ = x <= kTiny ? kCostFloor : floored(log(x));
}

bool zm_log_t::operator==(const zm_log_t &o) const { return fabs(v_ - o.v_) <= kTiny; }

// x is a plain quantity, so its logarithm is added: 6 times 2 gives ln 6 + ln 2 = ln 12.
zm_log_t zm_log_t::operator*(double x) const { return zm_log_t(v_ + log(x), true); }

zm_log_t zm_log_t::operator+(const zm_log_t &o) const {
  const double a = o.v_, b = v_;
  // ln(e^a + e^b) is rewritten as ln(e^(a-b) + 1) + b, so that e^a itself is never formed. Where
  // even e^(a-b) would overflow, the smaller term is negligible and a is the sum.
  return zm_log_t(a - b < kExpLimit ? log(exp(a - b) + 1) + b : a, true);
}

zm_log_t zm_log_t::operator-(const zm_log_t &o) const {
  const double a = v_, b = o.v_;
  // The left side must not be the smaller, or log() would get a negative number; cost_time_t tests
  // for that before it comes here. Equal sides give ln 0, which the floor catches.
  return zm_log_t(a - b < kExpLimit ? log(exp(a - b) - 1) + b : a, true);
}

cost_time_t::cost_time_t(double x) : l_(quantity(x, "cost_time_t::cost_time_t")) {}
cost_card_t::cost_card_t(double x) : l_(quantity(x, "cost_card_t::cost_card_t")) {}
cost_rds_t::cost_rds_t(double x) : l_(quantity(x, "cost_rds_t::cost_rds_t")) {}

cost_time_t cost_time_t::operator*(const cost_card_t &o) const { return cost_time_t(l_ * o.log()); }
cost_time_t cost_time_t::operator/(const cost_card_t &o) const { return cost_time_t(l_ / o.log()); }

cost_time_t cost_time_t::operator-(const cost_time_t &o) const {
  if (l_ < o.l_) return cost_time_t(zm_log_t());
  return cost_time_t(l_ - o.l_);
}

int cost_time_t::cost_cmp(const cost_time_t &o) const { return l_ == o.l_ ? 0 : l_ > o.l_ ? 1 : -1; }

cost_card_t cost_card_t::operator*(const cost_rds_t &o) const { return cost_card_t(l_ * o.log()); }

cost_card_t cost_card_t::operator*(const cost_sel_t &s) const {
  // The selectivity is a plain fraction, so the product is formed outside the logarithm.
  const double q = exp(l_.value()) * s.get_cost_sel();
  return cost_card_t(zm_log_t(q < kTiny ? kTiny : q, false));
}

int cost_card_t::cost_cmp(const cost_card_t &o) const { return l_ == o.l_ ? 0 : l_ > o.l_ ? 1 : -1; }

double cost_card_t::get_size(double n) const {
  // The result is a logarithm, cut at 0 for products below 1.
  const double v = (l_ * n).value();
  return v < 0 ? 0 : v;
}

cost_time_t cost_rds_t::cost_evaluate_time(const cost_time_t &t) const {
  // For 100 and a time of 1000 this is 0.1 * 100 + 0.001 * 1000 = 11.
  return cost_time_t(0.1 * exp(l_.value()) + 0.001 * exp(t.get_cost_time()));
}

cost_sel_t cost_sel_t::operator/(const cost_card_t &c) const {
  // A selectivity of zero takes the floor, since ln 0 is not finite.
  const double l = v_ <= kTiny ? kCostFloor : log(v_);
  const double p = exp(l - c.get_cost_card());
  if (!isfinite(p)) {
    log_panic_err(kCostManager, "cost_sel_t::operator /", "os_exp () failed  ", -20052);
    return cost_sel_t(0);
  }
  return cost_sel_t(p);
}

}  // namespace vxsql
