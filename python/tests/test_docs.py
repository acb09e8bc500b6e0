"""The lists and tables of the pages, held to the tree: each names every
module, function and file that the tree has, and every threshold table is
modesplit.threshold's, rounded."""

import re

import pytest

import modesplit
from conftest import SOURCE_DIR

MODULES = sorted(p.name[: -len("_gateway.cpp")] for p in (SOURCE_DIR / "gateway").glob("*_gateway.cpp"))
HELP_TEXTS = sorted(p.name for p in (SOURCE_DIR / "toolbox").glob("*.m"))


def text(path):
    return (SOURCE_DIR / path).read_text()


def table_row(page, label):
    """The cells after `label` of the Markdown table row that starts with it."""
    match = re.search(rf"^\| {re.escape(label)} \|(.*)\|\s*$", page, re.M)
    assert match, label
    return [c.strip() for c in match.group(1).split("|")]


def header(page, first):
    """The sizes of the table whose header row begins `| N | <first> |`."""
    match = re.search(rf"^\| N \| {first} \|(.*)\|\s*$", page, re.M)
    return [int(float(c.strip().replace("10^", "1e"))) for c in ([str(first)] + match.group(1).split("|"))]


def expected(sizes, alpha, null):
    return [f"{modesplit.threshold(n, alpha, null):.2f}" for n in sizes]


ROWS = [("uniform null, level 0.05", 0.05, "uniform"), ("uniform null, level 0.01", 0.01, "uniform"),
        ("conservative null, level 0.05", 0.05, "conservative")]


@pytest.mark.parametrize("page", ["README.md", "docs/calibration.md"])
def test_the_threshold_tables_of_the_pages_are_the_functions(page):
    content = text(page)
    sizes = header(content, 30)
    assert len(sizes) == 8, sizes
    for label, alpha, null in ROWS:
        assert table_row(content, label) == expected(sizes, alpha, null), (page, label)


def test_the_threshold_table_of_help_modesplit_is_the_functions():
    help_text = text("toolbox/modesplit.m")
    sizes = [int(float(w)) for w in re.search(r"^%\s+N\s+([\d.e\s]+)$", help_text, re.M).group(1).split()]
    labels = {"uniform, 5 %": (0.05, "uniform"), "uniform, 1 %": (0.01, "uniform"),
              "conservative, 5 %": (0.05, "conservative")}
    for label, (alpha, null) in labels.items():
        row = re.search(rf"^%\s+{re.escape(label)}\s+([\d.\s]+)$", help_text, re.M)
        assert row, label
        assert row.group(1).split() == expected(sizes, alpha, null), label


def test_the_python_page_lists_every_function():
    page = text("docs/python.md")
    functions = [name for name in modesplit.__all__
                 if callable(getattr(modesplit, name)) and not isinstance(getattr(modesplit, name), type)]
    missing = [name for name in functions if f"`{name}(" not in page]
    assert not missing, missing


def test_the_pages_name_every_module_and_help_text():
    contributing = text("CONTRIBUTING.md")
    gateway_row = re.search(r"^\| `gateway/` \|(.*)$", contributing, re.M).group(1)
    toolbox_row = re.search(r"^\| `toolbox/` \|(.*)$", contributing, re.M).group(1)
    install = text("docs/install.md")
    windows = text("docs/windows.md").split("\n\n")[1]  # what the zip holds
    for module in MODULES:
        assert f"`{module}`" in gateway_row, module
        assert f"`{module}.mexa64`" in install and f"`{module}.mex`" in install, module
        assert f"`{module}.mexw64`" in windows, module
    for help_text in HELP_TEXTS:
        assert f"`{help_text}`" in toolbox_row, help_text
        assert f"`{help_text}`" in install, help_text


def test_the_install_page_names_every_file_of_the_archive():
    package = text("cmake/ModesplitPackage.cmake")
    listed = re.findall(r"^#   (\S+)", package, re.M)
    assert "CONTRIBUTING.md" in listed and "toolbox/" in listed, listed
    archive = text("docs/install.md").split("## The release archive\n\n")[1].split("\n\n")[0]
    for name in listed:
        assert f"`{name}`" in archive, name
