// Cost of one inline call through the dispatcher (argument parse, name lookup,
// record read, answer) against a bare parse of the same argument text.
#include <benchmark/benchmark.h>

#include "commands/dispatch.h"
#include "shell/headless.h"

namespace {

using namespace vel;

// The record the benchmark command takes: three required numbers and one optional. The spec is a
// function-local static, built at the first call and shared afterwards.
struct Params {
    double a = 0, b = 0, c = 0;
    std::optional<double> d;
    static const json::RecordSpec<Params>& record_spec() {
        static const json::RecordSpec<Params> spec("Params", {
            json::required("a", &Params::a), json::required("b", &Params::b),
            json::required("c", &Params::c), json::optional("d", &Params::d)});
        return spec;
    }
};

// Leaves d out of the sum; the arguments below give 1.5 + 2 - 3, so the answer is an array holding
// 0.5.
Result<json::Ordered> body(const commands::Args& args) {
    VEL_TRY(auto p, args.record<Params>("params"));
    return json::Ordered::array({p.a + p.b + p.c});
}

const commands::CommandRow kRows[] = {{"calibrate_anchor", commands::Mode::Inline, body}};
constexpr const char* kArgs = R"({"params":{"a":1.5,"b":2,"c":-3,"d":null,"unused":[1,2,3]}})";

void BM_ParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        auto doc = json::Document::parse(kArgs);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ParseOnly);

// Parses the text inside the loop as BM_ParseOnly does, so the difference between the two is
// dispatch, handler and dumping the answer.
void BM_DispatchInline(benchmark::State& state) {
    auto app = std::make_shared<shell::HeadlessApp>();
    for (auto _ : state) {
        std::string out;
        // The responder writes to out by reference, so out is declared first and outlives it.
        // Reading out straight after dispatch relies on an inline command answering before the
        // call returns. The name has to match the row in kRows.
        commands::Invocation inv{"calibrate_anchor", *json::Document::parse(kArgs), app, nullptr,
                                 commands::Responder([&](commands::Reply r) { out = json::dump(r.value); })};
        commands::dispatch(kRows, inv);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_DispatchInline);

}  // namespace
