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

run: deps $(BUILD)/run/build.ninja
	cmake --build $(BUILD)/run -j $(JOBS)
	$(BUILD)/run/apps/zonefall/zonefall --headless

test: deps $(BUILD)/test/build.ninja
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS)

bench: deps $(BUILD)/bench/build.ninja
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf $(BUILD)
