// How a reply text is shown: refusals and failures stand out from results.
const ERROR_MARKS = [
  /^error/i, /^you do not have/i, /not found/i, /denied/i, /invalid/i, /cannot/i, /^unknown/i,
  /failed/i, /is not running/i, /not online/i, /already (running|offline|paused|exists|registered)/i,
  /must /i, /did not give permission/i, /is incorrect/i, /not whitelisted/i, /disabled/i,
  /is online/i, /not offline/i, /is offline/i, /too late/i, /is not /i, /can only be changed/i,
  /cannot be changed/i, /no access/i, /not authorized/i, /not enabled/i, /not valid/i,
];

export function classifyMessage(text) {
  const lines = String(text).split("\n").filter(Boolean);
  if (!lines.length) return "info";
  const bad = lines.filter((l) => ERROR_MARKS.some((re) => re.test(l)));
  if (!bad.length) return "ok";
  return bad.length === lines.length ? "error" : "warn";
}
