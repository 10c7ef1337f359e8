/*
 * Fits an orbit over one interval as a polynomial per axis in scaled time tau = (t - t_ref) / dt.
 * Orb_Integrate_Orbit checks the request, allocates a Work and passes it to a solver for either an
 * initial state or two end positions. Both solvers store the force model's linearisation at the
 * nodes, then repeat one loop: evaluate the arc at the nodes, put dt^2 times the acceleration in
 * the table, and turn the table into coefficients with the inverse. The variational solution
 * reuses the inverse, powers and gradients held in Work, so it has to run after the arc's.
 */
#include "engine/orb/orb_integrator.h"

#include <cmath>
#include <memory>
#include <new>

#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_force_model.h"
#include "engine/orb/orb_invert.h"
#include "engine/orb/orb_linalg.h"

namespace g = orb::integ;

namespace {

constexpr int kStatusRequest = 30;
constexpr int kStatusMode = 31;
constexpr int kStatusGrid = 35;
constexpr int kStatusVariationalEpoch = 38;
constexpr int kStatusNoMemory = 42;
// Differences in the collocation matrix smaller than this count as rounding residue and become
// exactly zero.
constexpr double kDifferenceZero = 1e-11;
constexpr double kNodeZero = 1e-6;
constexpr int kInitialIterations = 10;
constexpr double kInitialTolerance = 0.01;
// Each boundary pass evaluates the force model afresh at the nodes; the coarse tolerance ends the
// first pass and the fine one the later passes.
constexpr int kBoundaryPasses = 3;
constexpr int kBoundaryIterations = 20;
constexpr double kBoundaryTolerance = 500.0;
constexpr double kBoundaryFineTolerance = 0.1;
constexpr int kCols = 3 * g::kMaxParams;

// Working storage of one call.
struct Work {
  double nodes[g::kMaxNodes];
  // Packed with stride n + 1, not kRow: row i belongs to table entry i, column k to coefficient k.
  double inverse[144];
  double power[120];
  // Per axis, entries 0 and 1 hold the two position or velocity conditions and entry j + 1 holds
  // dt^2 times the acceleration at node j, counted from 1.
  double table[3][g::kRow];
  double a[g::kMaxNodes][3];
  double j[g::kMaxNodes][9];
  double partials[g::kMaxNodes][kCols];
  double var_table[g::kRow * kCols];
};

// Forward differences of entries 2..n of a run with the given stride.
void Difference(double* v, int n, int stride) {
  // Each pass runs downwards so that v[k - 1] still holds the previous pass's value. With n = 4,
  // entries 2..4 of 1, 4, 9 become 1, 3, 5 and then 1, 3, 2.
  for (int pass = 0; pass <= n - 3; ++pass) {
    for (int k = n; k >= pass + 3; --k) {
      v[k * stride] -= v[(k - 1) * stride];
    }
  }
}

// Multiplies the row vector of conditions by the inverse. It works on a copy because the
// differencing is in place, while the table keeps entries that later iterations do not rewrite.
void NodeValuesToCoefficients(int n, const double* inverse, double table[3][g::kRow], double* c) {
  for (int axis = 0; axis < 3; ++axis) {
    double v[g::kRow];
    for (int k = 0; k <= n; ++k) {
      v[k] = table[axis][k];
    }
    // The matrix columns were differenced in the same way before inversion, so the values must be
    // too, or the two sides no longer match.
    Difference(v, n, 1);
    for (int k = 0; k <= n; ++k) {
      double sum = 0.0;
      for (int i = 0; i <= n; ++i) {
        sum += v[i] * inverse[i * (n + 1) + k];
      }
      c[axis * g::kRow + k] = sum;
    }
  }
}

void VariationalCoefficients(int n, int m, const double* inverse, const double* table, double* out) {
  double v[g::kRow * kCols];
  for (int i = 0; i < (n + 1) * m; ++i) {
    v[i] = table[i];
  }
  for (int col = 0; col < m; ++col) {
    // Starting at col with stride m differences one component of one parameter down the rows.
    Difference(v + col, n, m);
  }
  for (int k = 0; k <= n; ++k) {
    for (int col = 0; col < m; ++col) {
      double sum = 0.0;
      for (int i = 0; i <= n; ++i) {
        sum += v[i * m + col] * inverse[i * (n + 1) + k];
      }
      out[k * m + col] = sum;
    }
  }
}

void EvaluateArcAtNode(int n, const double* power, const double* c, double out[3]) {
  for (int axis = 0; axis < 3; ++axis) {
    double sum = 0.0;
    for (int k = n; k >= 0; --k) {
      sum += c[axis * g::kRow + k] * power[k];
    }
    out[axis] = sum;
  }
}

void EvaluateVariationalAtNode(int n, int m, const double* power, const double* v, double* out) {
  for (int b = 0; b < m; ++b) {
    double sum = 0.0;
    for (int k = n; k >= 1; --k) {
      sum += power[k] * v[k * m + b];
    }
    out[b] = sum + v[b];
  }
}

// J x + A at a node, times dt^2.
void NodeValue(const Work& w, int node, const double x[3], double dt2, double out[3]) {
  double jx[3];
  MatVec3(x, w.j[node], jx);
  for (int i = 0; i < 3; ++i) {
    out[i] = dt2 * (w.a[node][i] + jx[i]);
  }
}

// Row of the variational table for a node: dt^2 (P + J w) per parameter and axis.
void VariationalRow(const Work& w, int node, int nparam, const double* wpos, double dt2, double* row) {
  for (int p = 0; p < nparam; ++p) {
    double jw[3];
    MatVec3(wpos + 3 * p, w.j[node], jw);
    for (int i = 0; i < 3; ++i) {
      row[3 * p + i] = dt2 * (w.partials[node][3 * p + i] + jw[i]);
    }
  }
}

// Predicts the variational table by marching from node to node and converts it into first
// coefficients for Variational to refine. An epoch out of range sets the status, but the
// computation still runs.
void VariationalStart(OrbContext& ctx, int nparam, int n, double t_ref, double dt, const double* var_init, Work& w,
                      double* out) {
  if (t_ref < -1e9 || t_ref > 1e9) {
    ctx.status = kStatusVariationalEpoch;
  }
  const int m = 3 * nparam;
  for (int i = 0; i < g::kRow * kCols; ++i) {
    w.var_table[i] = 0.0;
  }
  for (int i = 0; i < g::kVarBlock; ++i) {
    out[i] = 0.0;
  }
  double pos[kCols], vel[kCols];  // w and dt * w'
  for (int c = 0; c < m; ++c) {
    pos[c] = var_init[c];
    // The derivative is per unit of tau, which covers the whole interval, hence the factor dt.
    vel[c] = dt * var_init[m + c];
    w.var_table[c] = pos[c];
    w.var_table[m + c] = vel[c];
  }
  const double dt2 = dt * dt;
  // Node spacing in tau: n = 11 has 10 nodes on [0, 1], so h = 1/9.
  const double h = 1.0 / (n - 2);
  // A step uses the accelerations at three consecutive nodes, so the last one starts at node n -
  // 3. Rows written for the two nodes ahead are provisional until a later step rewrites them.
  for (int k = 1; k <= n - 3; ++k) {
    double* a0 = &w.var_table[(k + 1) * m];
    VariationalRow(w, k - 1, nparam, pos, dt2, a0);
    double c2[kCols];
    for (int c = 0; c < m; ++c) {
      c2[c] = a0[c] / 2.0;
    }
    for (int step = 1; step <= 2; ++step) {
      const double s = step * h;
      double guess[kCols];
      for (int c = 0; c < m; ++c) {
        guess[c] = pos[c] + vel[c] * s + c2[c] * s * s;
      }
      VariationalRow(w, k - 1 + step, nparam, guess, dt2, &w.var_table[(k + 1 + step) * m]);
    }
    const double* a1 = &w.var_table[(k + 2) * m];
    const double* a2 = &w.var_table[(k + 3) * m];
    for (int c = 0; c < m; ++c) {
      // Fits 2 c2 + 6 c3 s + 12 c4 s^2 to the accelerations at s = 0, h and 2h; the second
      // difference isolates 24 c4 h^2. With h = 1 and values 2, 20, 62 this gives c4 = 1 and c3 =
      // 1.
      const double c4 = (a0[c] - 2.0 * a1[c] + a2[c]) / (24.0 * h * h);
      const double c3 = (a1[c] - a0[c]) / (6.0 * h) - 2.0 * h * c4;
      // Position is advanced before velocity because it needs the velocity at the start of the
      // step.
      pos[c] += vel[c] * h + c2[c] * h * h + c3 * h * h * h + c4 * h * h * h * h;
      vel[c] += 2.0 * c2[c] * h + 3.0 * c3 * h * h + 4.0 * c4 * h * h * h;
    }
  }
  VariationalCoefficients(n, m, w.inverse, w.var_table, out);
}

void Variational(OrbContext& ctx, int nparam, int n, double t_ref, double dt, const double* var_init, Work& w,
                 double* out) {
  VariationalStart(ctx, nparam, n, t_ref, dt, var_init, w, out);
  const int m = 3 * nparam;
  const double dt2 = dt * dt;
  // Two fixed sweeps without a convergence test; each evaluates the newest coefficients at the
  // nodes and rebuilds them from the result.
  for (int pass = 0; pass < 2; ++pass) {
    // Starts at the second node, because at the first one tau is 0 and var_init fixes the
    // partials.
    for (int k = 2; k <= n - 1; ++k) {
      double wk[kCols];
      EvaluateVariationalAtNode(n, m, &w.power[(k - 1) * g::kRow], out, wk);
      VariationalRow(w, k - 1, nparam, wk, dt2, &w.var_table[(k + 1) * m]);
    }
    VariationalCoefficients(n, m, w.inverse, w.var_table, out);
  }
}

double Norm3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Predicts a state at each node by a two-body step plus the perturbation found at the node before,
// and evaluates the force model there once. The polynomial is then iterated on that fixed
// linearisation; if the iteration limit is reached, the last coefficients stand.
void InitialValue(OrbContext& ctx, double t0, double t1, const double state[6], int n, int nparam,
                  const OrbForceOptions& options, const double* var_init, const OrbParamList& params, Work& w,
                  OrbIntegrationArc* arc) {
  const double dt = (t1 - t0) * orb::kSecondsPerDay;
  const double dt2 = dt * dt;
  arc->t_ref = t0;
  arc->dt = dt;
  double width = 0.0;
  CollocationNodes(n - 1, 0.0, 1.0, &width, w.nodes);
  CollocationMatrix(0, n, 0.0, 1.0, w.nodes, w.inverse, w.power);
  double pos[3] = {state[0], state[2], state[4]};
  double vel[3] = {state[1], state[3], state[5]};
  for (int axis = 0; axis < 3; ++axis) {
    w.table[axis][0] = pos[axis];
    w.table[axis][1] = dt * vel[axis];
  }
  double el[7];  // a, e, i, node, perigee, tau, M
  Orb_Elements_From_State(ctx, 0.0, pos, vel, &el[0], &el[1], &el[2], &el[3], &el[4], &el[5], &el[6]);
  double p_acc[3] = {}, q_rate[3] = {};
  double s_prev = 0.0;
  double reference[3] = {};
  OrbParamList none;
  for (int j = 1; j <= n - 1; ++j) {
    const double tau = w.nodes[j - 1];
    const double s = tau * dt;
    double r[3] = {pos[0], pos[1], pos[2]};
    double v[3] = {vel[0], vel[1], vel[2]};
    // Times run in seconds from t0, so s - el[5] is the time since perigee. Node 2 still uses the
    // elements of the start state, as node 1 did, so the orientation cached for call index 2 fits;
    // from node 3 on the elements are new.
    KeplerPropagate(ctx, j, orb::kGm, el[0], el[1], el[2], el[3], el[4], s - el[5], r, v);
    if (j > 1) {
      const double h = s - s_prev;
      for (int i = 0; i < 3; ++i) {
        // Over the step the perturbing acceleration is taken as p_acc + q_rate * time, integrated
        // twice for position and once for velocity.
        r[i] += h * h / 2.0 * p_acc[i] + h * h * h / 6.0 * q_rate[i];
        v[i] += h * p_acc[i] + h * h / 2.0 * q_rate[i];
      }
      Orb_Elements_From_State(ctx, s, r, v, &el[0], &el[1], &el[2], &el[3], &el[4], &el[5], &el[6]);
    }
    const double st[6] = {r[0], r[1], r[2], v[0], v[1], v[2]};
    Orb_Force_Model(ctx, t0 + tau * (t1 - t0), st, nparam, nparam > 0 ? params : none, options, w.a[j - 1], w.j[j - 1],
                    w.partials[j - 1]);
    double total[3];
    // The factor 1 gives the plain acceleration, which the perturbing part below needs; the table
    // gets it times dt^2.
    NodeValue(w, j - 1, r, 1.0, total);
    for (int axis = 0; axis < 3; ++axis) {
      w.table[axis][j + 1] = dt2 * total[axis];
    }
    const double rn = Norm3(r);
    const double r3 = rn * rn * rn;
    const double r5 = r3 * rn * rn;
    double rel[9];
    for (int a = 0; a < 3; ++a) {
      // Taking out the central term -GM r / r^3 leaves only what the next Kepler step does not
      // already account for.
      p_acc[a] = total[a] + orb::kGm * r[a] / r3;
      for (int b = 0; b < 3; ++b) {
        // Gradient of the central term. Subtracted from the full gradient and applied to the
        // velocity, it leaves the rate of the perturbing acceleration along the path.
        const double two_body = 3.0 * orb::kGm * r[a] * r[b] / r5 - (a == b ? orb::kGm / r3 : 0.0);
        rel[3 * a + b] = w.j[j - 1][3 * a + b] - two_body;
      }
    }
    MatVec3(v, rel, q_rate);
    s_prev = s;
    if (j == n - 1) {
      for (int i = 0; i < 3; ++i) {
        reference[i] = r[i];
      }
    }
  }
  NodeValuesToCoefficients(n, w.inverse, w.table, arc->c.data());
  for (int iter = 0; iter < kInitialIterations; ++iter) {
    double change = 0.0;
    // The first node is the initial position itself, so its table entry from the prediction stays.
    for (int j = 2; j <= n - 1; ++j) {
      double x[3];
      EvaluateArcAtNode(n, &w.power[(j - 1) * g::kRow], arc->c.data(), x);
      double value[3];
      NodeValue(w, j - 1, x, dt2, value);
      for (int axis = 0; axis < 3; ++axis) {
        w.table[axis][j + 1] = value[axis];
      }
      if (j == n - 1) {
        // Convergence is judged at the last node, the farthest from the fixed start, first against
        // the predicted position and then against the previous iteration.
        const double d[3] = {x[0] - reference[0], x[1] - reference[1], x[2] - reference[2]};
        change = Norm3(d);
        for (int i = 0; i < 3; ++i) {
          reference[i] = x[i];
        }
      }
    }
    NodeValuesToCoefficients(n, w.inverse, w.table, arc->c.data());
    if (change < kInitialTolerance) {
      break;
    }
  }
  if (nparam > 0) {
    Variational(ctx, nparam, n, arc->t_ref, dt, var_init, w, arc->var.data());
  }
}

// Starts from a cubic through both end positions, then alternates between evaluating the force
// model along the current arc and iterating the coefficients with that linearisation held fixed.
void BoundaryValue(OrbContext& ctx, double t0, double t1, const double state[6], int n, const OrbForceOptions& options,
                   Work& w, OrbIntegrationArc* arc) {
  const double dt = (t1 - t0) * orb::kSecondsPerDay;
  const double dt2 = dt * dt;
  // With tau = 0 at the middle, |tau| stays within about 0.5 and high powers stay small: 0.5^11 is
  // about 0.0005.
  const double t_ref = (t0 + t1) / 2.0;
  arc->t_ref = t_ref;
  arc->dt = dt;
  const double ta = (t0 - t_ref) / (t1 - t0);
  const double tb = (t1 - t_ref) / (t1 - t0);
  const double x0[3] = {state[0], state[2], state[4]};
  const double x1[3] = {state[1], state[3], state[5]};
  double v[3];
  for (int i = 0; i < 3; ++i) {
    // No velocity is given, so the mean along the chord serves the force model until the arc can
    // supply one.
    v[i] = (x1[i] - x0[i]) / dt;
  }
  OrbParamList none;
  const double sa[6] = {x0[0], x0[1], x0[2], v[0], v[1], v[2]};
  const double sb[6] = {x1[0], x1[1], x1[2], v[0], v[1], v[2]};
  Orb_Force_Model(ctx, t0, sa, 0, none, options, w.a[0], w.j[0], w.partials[0]);
  Orb_Force_Model(ctx, t1, sb, 0, none, options, w.a[n - 2], w.j[n - 2], w.partials[n - 2]);
  double aa[3], ab[3];
  NodeValue(w, 0, x0, dt2, aa);
  NodeValue(w, n - 2, x1, dt2, ab);
  const double d = 1.0 / (tb - ta);
  for (int axis = 0; axis < 3; ++axis) {
    w.table[axis][2] = aa[axis];
    w.table[axis][n] = ab[axis];
    double* c = &arc->c[axis * g::kRow];
    for (int k = 4; k <= n; ++k) {
      c[k] = 0.0;
    }
    // Cubic whose second derivative runs linearly from aa to ab and which meets both positions.
    // With ta = -0.5, tb = 0.5, x0 = 0, x1 = 10 and aa = ab = 8 it gives c3 = 0, c2 = 4, c1 = 10
    // and c0 = 4, hence 4 - 5 + 1 = 0 at ta and 4 + 5 + 1 = 10 at tb.
    c[3] = (ab[axis] - aa[axis]) * d / 6.0;
    c[2] = (aa[axis] * tb - ab[axis] * ta) * d / 2.0;
    c[1] = (x1[axis] - x0[axis]) * d - c[2] * (ta + tb) - c[3] * (tb * tb * tb - ta * ta * ta) * d;
    c[0] = (x0[axis] * tb - x1[axis] * ta) * d + (c[3] * (ta + tb) + c[2]) * ta * tb;
  }
  double width = 0.0;
  CollocationNodes(n - 1, ta, tb, &width, w.nodes);
  CollocationMatrix(1, n, ta, tb, w.nodes, w.inverse, w.power);
  for (int axis = 0; axis < 3; ++axis) {
    w.table[axis][0] = x0[axis];
    w.table[axis][1] = x1[axis];
  }
  double tolerance = kBoundaryTolerance;
  // Both end positions are fixed, so movement is watched towards the middle: for n = 11 at node 5
  // of 10.
  const int mid = (n - 1) / 2;
  double reference[3] = {};
  for (int pass = 0; pass < kBoundaryPasses; ++pass) {
    for (int j = 1; j <= n - 1; ++j) {
      const double tau = w.nodes[j - 1];
      double st[6];
      Orb_Eval_Poly(ctx, 1, n, 3, dt, tau * dt, arc->c.data(), st);
      Orb_Force_Model(ctx, t_ref + tau * (t1 - t0), st, 0, none, options, w.a[j - 1], w.j[j - 1], w.partials[j - 1]);
      double value[3];
      NodeValue(w, j - 1, st, dt2, value);
      for (int axis = 0; axis < 3; ++axis) {
        w.table[axis][j + 1] = value[axis];
      }
      if (j == mid) {
        for (int i = 0; i < 3; ++i) {
          reference[i] = st[i];
        }
      }
    }
    for (int iter = 1; iter <= kBoundaryIterations; ++iter) {
      double change = 0.0;
      for (int j = 1; j <= n - 1; ++j) {
        double x[3];
        EvaluateArcAtNode(n, &w.power[(j - 1) * g::kRow], arc->c.data(), x);
        double value[3];
        NodeValue(w, j - 1, x, dt2, value);
        for (int axis = 0; axis < 3; ++axis) {
          w.table[axis][j + 1] = value[axis];
        }
        if (j == mid) {
          const double dd[3] = {x[0] - reference[0], x[1] - reference[1], x[2] - reference[2]};
          change = Norm3(dd);
          for (int i = 0; i < 3; ++i) {
            reference[i] = x[i];
          }
        }
      }
      NodeValuesToCoefficients(n, w.inverse, w.table, arc->c.data());
      // The first iteration evaluates the same coefficients that produced the reference, so its
      // change is close to zero and proves nothing; at least two are required.
      if (iter >= 2 && change < tolerance) {
        break;
      }
    }
    tolerance = kBoundaryFineTolerance;
  }
}

}  // namespace

// Spaces the nodes equally with both ends included. A count outside 2..kMaxNodes leaves them at
// zero and sets only the width.
void CollocationNodes(int count, double lo, double hi, double* width, double nodes[g::kMaxNodes]) {
  for (int i = 0; i < g::kMaxNodes; ++i) {
    nodes[i] = 0.0;
  }
  *width = hi - lo;
  if (count < 2 || count > g::kMaxNodes) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    double x = lo + i * *width / (count - 1);
    // Rounding can leave a middle node slightly off zero; snapping it makes its powers vanish
    // exactly.
    if (std::fabs(x) <= kNodeZero) {
      x = 0.0;
    }
    nodes[i] = x;
  }
}

// Builds one row per coefficient and one column per condition, then inverts in place. A degree
// outside 3..kMaxDegree leaves both outputs zero.
void CollocationMatrix(int mode, int n, double ta, double tb, const double* nodes, double inverse[144],
                       double power[120]) {
  for (int i = 0; i < 144; ++i) {
    inverse[i] = 0.0;
  }
  for (int i = 0; i < 120; ++i) {
    power[i] = 0.0;
  }
  if (n < 3 || n > g::kMaxDegree) {
    return;
  }
  const int size = n + 1;
  double* m = inverse;
  for (int k = 0; k <= n; ++k) {
    // Mode 0 pins c0 and c1, the position and its tau derivative at tau = 0; otherwise the two
    // columns give the positions at ta and tb.
    if (mode == 0) {
      m[k * size + 0] = k == 0 ? 1.0 : 0.0;
      m[k * size + 1] = k == 1 ? 1.0 : 0.0;
    } else {
      m[k * size + 0] = std::pow(ta, k);
      m[k * size + 1] = std::pow(tb, k);
    }
    for (int j = 1; j <= n - 1; ++j) {
      double value = 0.0;
      if (k == 2) {
        value = 2.0;
      } else if (k >= 3) {
        // Second derivative of tau^k: k = 4 at tau = 0.5 gives 4 * 3 * 0.25 = 3.
        value = k * (k - 1) * std::pow(nodes[j - 1], k - 2);
      }
      m[k * size + j + 1] = value;
    }
  }
  for (int row = 0; row <= n; ++row) {
    double* r = &m[row * size];
    // Has to mirror Difference. Row k is a polynomial of degree k - 2 in tau, whose higher
    // differences vanish on equally spaced nodes, so what remains of them is cleared.
    for (int pass = 0; pass <= n - 3; ++pass) {
      for (int col = n; col >= pass + 3; --col) {
        r[col] -= r[col - 1];
        if (std::fabs(r[col]) < kDifferenceZero) {
          r[col] = 0.0;
        }
      }
    }
  }
  double determinant = 0.0;
  int32_t pc[g::kRow], pr[g::kRow];
  InvertMatrix(m, size, &determinant, pc, pr);
  for (int j = 1; j <= n - 1; ++j) {
    double p = 1.0;
    for (int k = 0; k <= n; ++k) {
      power[(j - 1) * g::kRow + k] = p;
      p *= nodes[j - 1];
    }
  }
}

void KeplerPropagate(OrbContext& ctx, int call_index, double gm, double a, double e, double i, double node,
                     double perigee, double t, double position[3], double velocity[3]) {
  OrbKeplerCache& k = ctx.kepler_cache;
  // The negated comparisons also reject NaN elements.
  if (!(a > 0.0) || !(e >= 0.0 && e < 1.0)) {
    return;  // no two-body orbit: the caller's state stays as it was
  }
  // Index 2 needs an earlier call on this context with the same a, e and angles; only the time may
  // differ.
  if (call_index != 2) {
    k.n = std::sqrt(gm / (a * a * a));
    k.sqrt_gm_p = std::sqrt(gm / (a * (1.0 - e * e)));
    const double co = std::cos(node), so = std::sin(node);
    const double cw = std::cos(perigee), sw = std::sin(perigee);
    const double ci = std::cos(i), si = std::sin(i);
    k.p = {cw * co - sw * so * ci, cw * so + sw * co * ci, sw * si};
    k.q = {-sw * co - cw * so * ci, cw * co * ci - sw * so, cw * si};
  }
  const double m = k.n * t;
  double ecc = m;
  for (int step = 0; step < 10; ++step) {
    // Newton step on Kepler's equation; e < 1 keeps the divisor positive.
    const double d = (m - (ecc - e * std::sin(ecc))) / (1.0 - e * std::cos(ecc));
    ecc += d;
    if (std::fabs(d) < 1e-12) {
      break;
    }
  }
  const double nu = 2.0 * std::atan(std::sqrt((1.0 + e) / (1.0 - e)) * std::tan(ecc / 2.0));
  const double rho = a * (1.0 - e * std::cos(ecc));
  const double cn = std::cos(nu), sn = std::sin(nu);
  for (int x = 0; x < 3; ++x) {
    position[x] = rho * cn * k.p[x] + rho * sn * k.q[x];
    velocity[x] = k.sqrt_gm_p * (-sn * k.p[x] + (e + cn) * k.q[x]);
  }
}

void StepGrid(OrbContext& ctx, double step_hours, double t_start, double t_end, double quantum, int* count,
              double grid[g::kGridSlots], double* first) {
  for (int i = 0; i < g::kGridSlots; ++i) {
    grid[i] = 0.0;
  }
  *count = 0;
  const double span = t_end - t_start;
  // Rounds to the nearest count: one day in 5-hour steps is 4.8, which gives 5 intervals of 4.8
  // hours.
  const double steps = std::trunc(std::fabs(span) / (step_hours / 24.0) + 0.5);
  // Negated so that NaN, as from a zero span with a zero step, is refused too.
  if (!(steps <= g::kMaxSteps) || !(quantum > 0.0)) {
    ctx.status = kStatusGrid;
    return;
  }
  const int n = steps < 1.0 ? 1 : static_cast<int>(steps);
  grid[0] = t_start;
  const double s = t_start > t_end ? -1.0 : 1.0;
  for (int i = 1; i <= n; ++i) {
    // Each end is computed from t_start, not from the end before, so rounding does not add up.
    // With a quantum of one hour the 4.8-hour steps end at 5, 10, 14, 19 and 24 hours.
    grid[i] = t_start + s * quantum * NearestWhole(std::fabs(i * span / n) / quantum);
  }
  *count = n;
  *first = n == 1 ? (grid[0] + grid[1]) / 2.0 : grid[1];
}

// Clears the coefficients and error before any check, so a refused request leaves zeros there.
// Success does not reset ctx.status. Mode 1 solves no variational equations and leaves var at
// zero.
void Orb_Integrate_Orbit(OrbContext& ctx, int mode, double t0, double t1, const double state[6], int degree, int nparam,
                         const OrbForceOptions& options, const double* var_init, const OrbParamList& params,
                         OrbIntegrationArc* arc) {
  arc->c.fill(0.0);
  arc->var.fill(0.0);
  arc->error = 0.0;
  if (mode != 0 && mode != 1) {
    ctx.status = kStatusMode;
    return;
  }
  if (degree < 3 || degree > g::kMaxDegree || nparam < 0 || nparam > g::kMaxParams ||
      (mode == 0 && nparam > 0 && var_init == nullptr) || !(t1 != t0)) {
    ctx.status = kStatusRequest;
    return;
  }
  // Value initialisation zeroes the storage, and nothrow turns a failed allocation into a null
  // pointer that is reported as a status.
  std::unique_ptr<Work> work(new (std::nothrow) Work());
  if (!work) {
    ctx.status = kStatusNoMemory;
    return;
  }
  if (mode == 0) {
    InitialValue(ctx, t0, t1, state, degree, nparam, options, var_init, params, *work, arc);
  } else {
    BoundaryValue(ctx, t0, t1, state, degree, options, *work, arc);
  }
  double error = 0.0;
  // The estimate rests on the degree-10 coefficient, so a lower degree reports 0, meaning no
  // estimate. A largest coefficient of 100 gives about 0.055.
  if (degree >= 10) {
    for (int axis = 0; axis < 3; ++axis) {
      error = std::fmax(error, std::fabs(arc->c[axis * g::kRow + 10]) * g::kErrorFactor);
    }
  }
  arc->error = error;
}
