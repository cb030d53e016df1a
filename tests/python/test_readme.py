import re
import shutil
from pathlib import Path

README = Path(__file__).parents[2] / "README.md"


def python_blocks(text):
    return re.findall(r"^```python\n(.*?)^```$", text, re.MULTILINE | re.DOTALL)


def test_readme_tour_runs_as_one_script(tmp_path, monkeypatch):
    blocks = python_blocks(README.read_text())
    assert len(blocks) >= 6
    monkeypatch.chdir(tmp_path)
    # The tour reads a benchmark circuit from the repository root, and makes the default rules in a cache.
    shutil.copytree(README.parent / "bench" / "data" / "nam", tmp_path / "bench" / "data" / "nam")
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    namespace = {"__name__": "readme"}
    for number, block in enumerate(blocks, 1):
        exec(compile(block, f"README.md python block {number}", "exec"), namespace)
