// Optimizer cost values of the storage interface: time, cardinality and
// row-data size held as natural logarithms (products become sums, huge
// quantities stay representable), and a selectivity as a plain fraction.
#ifndef VXSQL_INTERNAL_COST_H
#define VXSQL_INTERNAL_COST_H

namespace vxsql {

constexpr double kCostFloor = -13.815511;  // ln 1e-6: no logarithm lies below it

class zm_log_t {
 public:
  zm_log_t() : v_(kCostFloor) {}
  // is_log: x is a logarithm already; otherwise a quantity.
  zm_log_t(double x, bool is_log);
  double value() const { return v_; }
  bool operator==(const zm_log_t &o) const;
  bool operator>(const zm_log_t &o) const { return v_ > o.v_; }
  bool operator<(const zm_log_t &o) const { return v_ < o.v_; }
  zm_log_t operator*(const zm_log_t &o) const { return zm_log_t(v_ + o.v_, true); }
  zm_log_t operator*(double x) const;
  zm_log_t operator/(const zm_log_t &o) const { return zm_log_t(v_ - o.v_, true); }
  zm_log_t operator+(const zm_log_t &o) const;
  zm_log_t operator-(const zm_log_t &o) const;

 private:
  double v_;
};

class cost_sel_t;

class cost_time_t {
 public:
  explicit cost_time_t(double x);
  explicit cost_time_t(const zm_log_t &l) : l_(l) {}
  double get_cost_time() const { return l_.value(); }
  cost_time_t operator*(const cost_time_t &o) const { return cost_time_t(l_ * o.l_); }
  cost_time_t operator*(const class cost_card_t &o) const;
  cost_time_t operator/(const cost_time_t &o) const { return cost_time_t(l_ / o.l_); }
  cost_time_t operator/(const class cost_card_t &o) const;
  cost_time_t operator+(const cost_time_t &o) const { return cost_time_t(l_ + o.l_); }
  cost_time_t &operator+=(const cost_time_t &o) {
    l_ = l_ + o.l_;
    return *this;
  }
  cost_time_t operator-(const cost_time_t &o) const;
  int cost_cmp(const cost_time_t &o) const;
  const zm_log_t &log() const { return l_; }

 private:
  zm_log_t l_;
};

class cost_card_t {
 public:
  explicit cost_card_t(double x);
  explicit cost_card_t(const zm_log_t &l) : l_(l) {}
  double get_cost_card() const { return l_.value(); }
  cost_card_t operator*(const cost_card_t &o) const { return cost_card_t(l_ * o.l_); }
  cost_card_t operator*(const class cost_rds_t &o) const;
  cost_card_t operator*(const cost_sel_t &s) const;
  cost_card_t operator/(const cost_card_t &o) const { return cost_card_t(l_ / o.l_); }
  cost_card_t operator+(const cost_card_t &o) const { return cost_card_t(l_ + o.l_); }
  int cost_cmp(const cost_card_t &o) const;
  // ln(cardinality x n), at least 0.
  double get_size(double n) const;
  const zm_log_t &log() const { return l_; }

 private:
  zm_log_t l_;
};

class cost_rds_t {
 public:
  explicit cost_rds_t(double x);
  explicit cost_rds_t(const zm_log_t &l) : l_(l) {}
  double get_cost_rds() const { return l_.value(); }
  cost_rds_t operator*(const cost_card_t &o) const { return cost_rds_t(l_ * o.log()); }
  cost_rds_t operator+(const cost_rds_t &o) const { return cost_rds_t(l_ + o.l_); }
  cost_rds_t &operator+=(const cost_rds_t &o) {
    l_ = l_ + o.l_;
    return *this;
  }
  // 0.1 x row-data size + 0.001 x time.
  cost_time_t cost_evaluate_time(const cost_time_t &t) const;
  const zm_log_t &log() const { return l_; }

 private:
  zm_log_t l_;
};

class cost_sel_t {
 public:
  explicit cost_sel_t(double x) : v_(x < 0 ? 0 : x > 1 ? 1 : x) {}
  double get_cost_sel() const { return v_; }
  cost_sel_t operator+(const cost_sel_t &o) const { return cost_sel_t(v_ + o.v_); }
  cost_sel_t operator-(const cost_sel_t &o) const { return cost_sel_t(v_ - o.v_); }
  cost_sel_t operator*(const cost_sel_t &o) const { return cost_sel_t(v_ * o.v_); }
  cost_sel_t operator*(unsigned count) const { return cost_sel_t(v_ * count); }
  cost_sel_t &operator+=(const cost_sel_t &o) {
    v_ += o.v_;  // unclamped
    return *this;
  }
  cost_sel_t operator/(double d) const { return cost_sel_t(d == 0 ? 0 : v_ / d); }
  cost_sel_t operator/(const cost_card_t &c) const;
  int cost_cmp(const cost_sel_t &o) const { return v_ == o.v_ ? 0 : v_ > o.v_ ? 1 : -1; }

 private:
  double v_;
};

}  // namespace vxsql

#endif
