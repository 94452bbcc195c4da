# The README's commands. Each one installs what is missing first, so it works on a fresh machine.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: deps run test bench clean

deps:
	@bash scripts/install-deps

$(BUILD)/run/build.ninja: | deps
	cmake -S . -B $(BUILD)/run $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZF_BUILD_TESTS=OFF -DZF_BUILD_BENCH=OFF

$(BUILD)/test/build.ninja: | deps
	cmake -S . -B $(BUILD)/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZF_SANITIZE=ON -DZF_BUILD_BENCH=OFF

$(BUILD)/bench/build.ninja: | deps
	cmake -S . -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZF_BUILD_TESTS=OFF

# Until the game window exists: a short headless match of four clients in two teams, told as it
# happens; the full summary (JSON) goes to $(BUILD)/run/match-summary.json.
run: deps $(BUILD)/run/build.ninja
	cmake --build $(BUILD)/run -j $(JOBS)
	$(BUILD)/run/apps/zonefall-sim/zonefall-sim --clients 4 --seed 1 --phase-scale 0.2 --latency 60 --jitter 30 \
		--script apps/zonefall-sim/scripts/four-clients.json --narrate --quiet > $(BUILD)/run/match-summary.json
	@echo "The match summary is in $(BUILD)/run/match-summary.json"

test: deps $(BUILD)/test/build.ninja
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS)

bench: deps $(BUILD)/bench/build.ninja
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf $(BUILD)
