// Live calls of the web call board: the page lists today's calls as the server rendered
// them; each call recorded afterwards arrives on the event stream and is put on top. Texts
// are set as text, never as markup.
"use strict";

(function () {
  const table = document.getElementById("calls");
  const live = document.getElementById("live");
  if (!table || table.dataset.live !== "1" || !window.EventSource) {
    return;
  }
  const body = table.tBodies[0];
  const columns = [
    ["time", "時刻"], ["number", "電話番号"], ["name", "名前"], ["line", "回線"], ["memo", "メモ"],
  ];

  function addCall(call) {
    if (call.date !== table.dataset.date || body.querySelector('tr[data-log="' + call.log + '"]')) {
      return;
    }
    const row = document.createElement("tr");
    row.dataset.log = String(call.log);
    row.className = "new";
    for (const [key, label] of columns) {
      const cell = document.createElement("td");
      cell.className = key;
      cell.dataset.label = label;
      cell.textContent = call[key];
      row.appendChild(cell);
    }
    body.insertBefore(row, body.firstChild);
    document.getElementById("noCalls").hidden = true;
  }

  // The browser retries a dropped stream by itself, but gives up on a refused one (the
  // program restarted and the session is gone, or no live slot was free). The page is then
  // loaded again after a pause that grows with each try in a row: it shows the calls missed
  // meanwhile, or the login page when the session has ended. A stream that comes back after a
  // drop also reloads the page, for the calls of the gap.
  const retryKey = "ringmateBoardRetries";
  let dropped = false;
  let reloading = false;
  const events = new EventSource("/events");
  events.addEventListener("open", function () {
    if (dropped) {
      location.reload();
      return;
    }
    sessionStorage.removeItem(retryKey);
    live.textContent = "新しい着信はすぐに表示されます。";
    live.className = "live on";
  });
  events.addEventListener("error", function () {
    dropped = true;
    live.textContent = "接続が切れました。再接続しています…";
    live.className = "live off";
    if (events.readyState === EventSource.CLOSED && !reloading) {
      reloading = true;
      const tries = Number(sessionStorage.getItem(retryKey) || "0");
      sessionStorage.setItem(retryKey, String(tries + 1));
      setTimeout(function () {
        location.reload();
      }, Math.min(60000, 3000 * Math.pow(2, tries)));
    }
  });
  events.addEventListener("call", function (event) {
    addCall(JSON.parse(event.data));
  });
})();
