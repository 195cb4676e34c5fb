"""The module's answers as recorded in outputs_record.json (record_outputs.py):
every value and every refusal's message the same, call by call."""
import json
import pathlib
import warnings

import pytest

import record_outputs

RECORD = json.loads(pathlib.Path(__file__).with_name("outputs_record.json").read_text())
CALLS = record_outputs.calls()


@pytest.mark.parametrize("name", sorted(RECORD))
def test_as_recorded(name):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        got = record_outputs.portable(record_outputs.outcome(CALLS[name]))
    assert got == RECORD[name]


def test_every_call_recorded():
    assert sorted(CALLS) == sorted(RECORD)
